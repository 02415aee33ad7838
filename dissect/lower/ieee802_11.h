// What other files call of ieee802_11.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t ieee802_11_link_print(dissect_context* ctx, pdu_span frame);
