// What other files call of dvmrp.cpp.
#pragma once

#include "dissect/core/span.h"

void dvmrp_print(dissect_context* ctx, pdu_span pdu);
