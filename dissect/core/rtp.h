// What other files call of rtp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void vat_print(dissect_context* ctx, pdu_span vat);
void rtp_print(dissect_context* ctx, pdu_span rtp);
const uint8_t* rtcp_print(dissect_context* ctx, const uint8_t* packet, const uint8_t* end);
