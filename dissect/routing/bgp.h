// What other files call of bgp.cpp.
#pragma once

#include "dissect/core/span.h"

void bgp_print(dissect_context* ctx, pdu_span pdu);
