// What other files call of egp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void egp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
