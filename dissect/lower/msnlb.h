// What other files call of msnlb.cpp.
#pragma once

#include "dissect/core/dissect.h"

void msnlb_print(dissect_context* ctx, pdu_span pdu);
