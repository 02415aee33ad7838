// What other files call of aoe.cpp.
#pragma once

#include "dissect/core/span.h"

void aoe_print(dissect_context* ctx, pdu_span pdu);
