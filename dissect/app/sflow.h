// What other files call of sflow.cpp.
#pragma once

#include "dissect/core/dissect.h"

void sflow_print(dissect_context* ctx, pdu_span datagram);
