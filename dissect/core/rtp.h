// What other files call of rtp.cpp.
#pragma once

#include "dissect/core/span.h"

void vat_print(dissect_context* ctx, pdu_span vat);
void rtp_print(dissect_context* ctx, pdu_span rtp);
// A compound RTCP datagram, packet by packet.
void rtcp_print(dissect_context* ctx, pdu_span compound);
