// What other files call of l2tp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void l2tp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
