// What other files call of decnet.cpp.
#pragma once

#include "dissect/core/dissect.h"

void decnet_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t caplen);
const char* dnnum_string(dissect_context* ctx, uint16_t address);
