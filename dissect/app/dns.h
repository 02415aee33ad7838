// What other files call of dns.cpp.
#pragma once

#include "dissect/core/dissect.h"

void domain_print(dissect_context* ctx, const uint8_t* p, uint32_t length, int over_tcp, int is_mdns);
