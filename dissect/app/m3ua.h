// What other files call of m3ua.cpp.
#pragma once

#include "dissect/core/span.h"

void m3ua_print(dissect_context* ctx, pdu_span pdu);
