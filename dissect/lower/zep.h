// What other files call of zep.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t ieee802_15_4_tap_link_print(dissect_context* ctx, pdu_span frame);
void zep_print(dissect_context* ctx, pdu_span pdu);
