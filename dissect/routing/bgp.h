// What other files call of bgp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void bgp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
