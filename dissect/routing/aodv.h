// What other files call of aodv.cpp.
#pragma once

#include "dissect/core/span.h"

void aodv_print(dissect_context* ctx, pdu_span pdu, bool is_ipv6);
