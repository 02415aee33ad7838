// What other files call of dhcp6.cpp.
#pragma once

#include "dissect/core/dissect.h"

void dhcp6_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
