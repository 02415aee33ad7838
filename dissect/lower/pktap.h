// What other files call of pktap.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t pktap_link_print(dissect_context* ctx, pdu_span frame);
