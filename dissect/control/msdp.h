// What other files call of msdp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void msdp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
