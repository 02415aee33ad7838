// What other files call of loopback.cpp.
#pragma once

#include "dissect/core/span.h"

void loopback_print(dissect_context* ctx, pdu_span pdu);
