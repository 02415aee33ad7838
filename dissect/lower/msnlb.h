// What other files call of msnlb.cpp.
#pragma once

#include "dissect/core/span.h"

void msnlb_print(dissect_context* ctx, pdu_span pdu);
