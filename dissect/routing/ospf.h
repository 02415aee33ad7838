// What other files call of ospf.cpp.
#pragma once

#include "dissect/core/dissect.h"

void ospf2_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
