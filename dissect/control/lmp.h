// What other files call of lmp.cpp.
#pragma once

#include "dissect/core/span.h"

void lmp_print(dissect_context* ctx, pdu_span pdu);
