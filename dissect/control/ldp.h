// What other files call of ldp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void ldp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
