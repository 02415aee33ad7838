// What other files call of eigrp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void eigrp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
