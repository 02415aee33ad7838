// What other files call of slow.cpp.
#pragma once

#include "dissect/core/dissect.h"

void slow_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
