// What other files call of zmtp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void zmtp1_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void zmtp1_datagram_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
