// What other files call of slow.cpp.
#pragma once

#include "dissect/core/span.h"

void slow_print(dissect_context* ctx, pdu_span pdu);
