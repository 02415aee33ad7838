// What other files call of ahcp.cpp.
#pragma once

#include "dissect/core/span.h"

void ahcp_print(dissect_context* ctx, pdu_span pdu);
