// What other files call of esis.cpp.
#pragma once

#include "dissect/core/dissect.h"

void esis_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
