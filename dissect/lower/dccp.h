// What other files call of dccp.cpp.
#pragma once

#include "dissect/core/ip_demux.h"
#include "dissect/core/span.h"

void dccp_print(dissect_context* ctx, pdu_span pdu, const ip_carrier& ip);
