// What other files call of frame_relay.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t fr_link_print(dissect_context* ctx, pdu_span frame);
uint32_t fr_print(dissect_context* ctx, pdu_span frame);
uint32_t mfr_link_print(dissect_context* ctx, pdu_span frame);
uint32_t mfr_print(dissect_context* ctx, pdu_span frame);
