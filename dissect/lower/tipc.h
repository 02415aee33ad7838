// What other files call of tipc.cpp.
#pragma once

#include "dissect/core/span.h"

void tipc_print(dissect_context* ctx, pdu_span pdu);
