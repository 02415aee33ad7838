// What other files call of cfm.cpp.
#pragma once

#include "dissect/core/span.h"

void cfm_print(dissect_context* ctx, pdu_span pdu);
