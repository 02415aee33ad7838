// What other files call of dns.cpp.
#pragma once

#include "dissect/core/span.h"

void domain_print(dissect_context* ctx, pdu_span message, bool over_tcp, bool is_mdns);
