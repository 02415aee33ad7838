// What other files call of icmp6.cpp.
#pragma once

#include "dissect/core/dissect.h"
#include "dissect/core/ip_demux.h"

void icmp6_print(dissect_context* ctx, pdu_span pdu, const ip_carrier& ip);
