// What other files call of cdp.cpp.
#pragma once

#include "dissect/core/span.h"

void cdp_print(dissect_context* ctx, pdu_span pdu);
