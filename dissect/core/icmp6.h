// What other files call of icmp6.cpp.
#pragma once

#include "dissect/core/ip_demux.h"
#include "dissect/core/span.h"

void icmp6_print(dissect_context* ctx, pdu_span pdu, const ip_carrier& ip);
