// What other files call of sll.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t sll2_link_print(dissect_context* ctx, pdu_span frame);
uint32_t sll_link_print(dissect_context* ctx, pdu_span frame);
