// What other files call of eigrp.cpp.
#pragma once

#include "dissect/core/span.h"

void eigrp_print(dissect_context* ctx, pdu_span pdu);
