// What other files call of timed.cpp.
#pragma once

#include "dissect/core/span.h"

void timed_print(dissect_context* ctx, pdu_span message);
