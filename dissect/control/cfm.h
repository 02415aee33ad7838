// What other files call of cfm.cpp.
#pragma once

#include "dissect/core/dissect.h"

void cfm_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
