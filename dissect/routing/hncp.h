// What other files call of hncp.cpp.
#pragma once

#include "dissect/core/span.h"

void hncp_print(dissect_context* ctx, pdu_span pdu);
