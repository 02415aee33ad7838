// What other files call of lspping.cpp.
#pragma once

#include "dissect/core/span.h"

void lspping_print(dissect_context* ctx, pdu_span pdu);
