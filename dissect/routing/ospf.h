// What other files call of ospf.cpp.
#pragma once

#include "dissect/core/span.h"

void ospf2_print(dissect_context* ctx, pdu_span pdu);
