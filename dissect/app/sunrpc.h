// What other files call of sunrpc.cpp.
#pragma once

#include "dissect/core/ip_demux.h"
#include "dissect/core/span.h"

void sunrpc_print(dissect_context* ctx, pdu_span call, const ip_carrier& ip);
