// What other files call of zmtp.cpp.
#pragma once

#include "dissect/core/span.h"

void zmtp1_print(dissect_context* ctx, pdu_span segment);
void zmtp1_datagram_print(dissect_context* ctx, pdu_span tsdu);
