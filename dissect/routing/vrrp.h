// What other files call of vrrp.cpp.
#pragma once

#include "dissect/core/ip_demux.h"
#include "dissect/core/span.h"

void carp_print(dissect_context* ctx, pdu_span pdu, uint32_t ttl);
void vrrp_print(dissect_context* ctx, pdu_span pdu, const ip_carrier& ip);
