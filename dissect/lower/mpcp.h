// What other files call of mpcp.cpp.
#pragma once

#include "dissect/core/span.h"

void mpcp_print(dissect_context* ctx, pdu_span pdu);
