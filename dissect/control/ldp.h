// What other files call of ldp.cpp.
#pragma once

#include "dissect/core/span.h"

void ldp_print(dissect_context* ctx, pdu_span pdu);
