// What other files call of ospf6.cpp.
#pragma once

#include "dissect/core/dissect.h"

void ospf3_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
