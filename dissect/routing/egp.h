// What other files call of egp.cpp.
#pragma once

#include "dissect/core/span.h"

void egp_print(dissect_context* ctx, pdu_span pdu);
