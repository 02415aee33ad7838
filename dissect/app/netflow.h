// What other files call of netflow.cpp.
#pragma once

#include "dissect/core/span.h"

void cnfp_print(dissect_context* ctx, pdu_span datagram);
