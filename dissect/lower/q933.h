// What other files call of q933.cpp.
#pragma once

#include "dissect/core/span.h"

void q933_print(dissect_context* ctx, pdu_span pdu);
