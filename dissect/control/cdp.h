// What other files call of cdp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void cdp_print(dissect_context* ctx, pdu_span pdu);
