// What other files call of someip.cpp.
#pragma once

#include "dissect/core/dissect.h"

void someip_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
