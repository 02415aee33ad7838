// What other files call of vqp.cpp.
#pragma once

#include "dissect/core/span.h"

void vqp_print(dissect_context* ctx, pdu_span pdu);
