// What other files call of lspping.cpp.
#pragma once

#include "dissect/core/dissect.h"

void lspping_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
