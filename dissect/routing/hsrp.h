// What other files call of hsrp.cpp.
#pragma once

#include "dissect/core/span.h"

void hsrp_print(dissect_context* ctx, pdu_span pdu);
