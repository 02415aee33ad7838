// What other files call of olsr.cpp.
#pragma once

#include "dissect/core/dissect.h"

void olsr_print(dissect_context* ctx, const uint8_t* p, uint32_t length, int is_ipv6);
