// What other files call of ipsec.cpp.
#pragma once

#include "dissect/core/dissect.h"

int ah_print(dissect_context* ctx, const uint8_t* ah_header);
void esp_print(dissect_context* ctx, pdu_span pdu);
void ipcomp_print(dissect_context* ctx, pdu_span pdu);
void mobile_print(dissect_context* ctx, pdu_span pdu);
