// What other files call of vrrp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void carp_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t ttl);
void vrrp_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const uint8_t* ip_header, uint32_t ttl,
                int ip_version);
