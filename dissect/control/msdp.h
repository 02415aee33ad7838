// What other files call of msdp.cpp.
#pragma once

#include "dissect/core/span.h"

void msdp_print(dissect_context* ctx, pdu_span pdu);
