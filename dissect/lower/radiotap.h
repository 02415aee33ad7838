// What other files call of radiotap.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t ieee802_11_radio_avs_link_print(dissect_context* ctx, pdu_span frame);
uint32_t ieee802_11_radio_link_print(dissect_context* ctx, pdu_span frame);
uint32_t prism_link_print(dissect_context* ctx, pdu_span frame);
