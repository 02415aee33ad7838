// What other files call of aoe.cpp.
#pragma once

#include "dissect/core/dissect.h"

void aoe_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
