// What other files call of cdp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void cdp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
