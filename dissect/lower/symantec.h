// What other files call of symantec.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t symantec_link_print(dissect_context* ctx, pdu_span frame);
