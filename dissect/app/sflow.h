// What other files call of sflow.cpp.
#pragma once

#include "dissect/core/span.h"

void sflow_print(dissect_context* ctx, pdu_span datagram);
