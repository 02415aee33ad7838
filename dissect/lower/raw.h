// What other files call of raw.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t raw_link_print(dissect_context* ctx, pdu_span frame);
