// What other files call of ipoib.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t ipoib_link_print(dissect_context* ctx, pdu_span frame);
