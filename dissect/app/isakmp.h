// What other files call of isakmp.cpp.
#pragma once

#include "dissect/core/ip_demux.h"
#include "dissect/core/span.h"

void isakmp_print(dissect_context* ctx, pdu_span pdu, const ip_carrier& ip);
void isakmp_rfc3948_print(dissect_context* ctx, pdu_span pdu, const ip_carrier& ip);
