// What other files call of pppoe.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t pppoe_link_print(dissect_context* ctx, pdu_span frame);
uint32_t pppoe_print(dissect_context* ctx, pdu_span pdu);
