// What other files call of bgp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void bgp_print(dissect_context* ctx, pdu_span pdu);
