// What other files call of ieee802_15_4.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t ieee802_15_4_link_print(dissect_context* ctx, pdu_span frame);
