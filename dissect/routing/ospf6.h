// What other files call of ospf6.cpp.
#pragma once

#include "dissect/core/span.h"

void ospf3_print(dissect_context* ctx, pdu_span pdu);
