// What other files call of chdlc.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t chdlc_link_print(dissect_context* ctx, pdu_span frame);
uint32_t chdlc_print(dissect_context* ctx, pdu_span frame);
