// What other files call of pim.cpp.
#pragma once

#include "dissect/core/ip_demux.h"
#include "dissect/core/span.h"

void cisco_autorp_print(dissect_context* ctx, pdu_span pdu);
void pim_print(dissect_context* ctx, pdu_span pdu, const ip_carrier& ip);
void pimv1_print(dissect_context* ctx, pdu_span pdu);
