// What other files call of token_ring.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t token_ring_link_print(dissect_context* ctx, pdu_span frame);
uint32_t token_ring_print(dissect_context* ctx, pdu_span frame);
