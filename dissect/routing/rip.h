// What other files call of rip.cpp.
#pragma once

#include "dissect/core/dissect.h"

void rip_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void ripng_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
