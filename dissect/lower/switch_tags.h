// What other files call of switch_tags.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t brcm_tag_link_print(dissect_context* ctx, pdu_span frame);
uint32_t brcm_tag_prepend_link_print(dissect_context* ctx, pdu_span frame);
uint32_t dsa_link_print(dissect_context* ctx, pdu_span frame);
uint32_t edsa_link_print(dissect_context* ctx, pdu_span frame);
