// What other files call of vqp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void vqp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
