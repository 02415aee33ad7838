// What other files call of rip.cpp.
#pragma once

#include "dissect/core/span.h"

void rip_print(dissect_context* ctx, pdu_span pdu);
void ripng_print(dissect_context* ctx, pdu_span pdu);
