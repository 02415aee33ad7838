// What other files call of l2tp.cpp.
#pragma once

#include "dissect/core/span.h"

void l2tp_print(dissect_context* ctx, pdu_span pdu);
