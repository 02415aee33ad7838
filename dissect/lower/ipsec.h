// What other files call of ipsec.cpp.
#pragma once

#include "dissect/core/span.h"

// The rest of the datagram from the AH on; answers the header's size.
int ah_print(dissect_context* ctx, pdu_span ah);
void esp_print(dissect_context* ctx, pdu_span pdu);
void ipcomp_print(dissect_context* ctx, pdu_span pdu);
void mobile_print(dissect_context* ctx, pdu_span pdu);
