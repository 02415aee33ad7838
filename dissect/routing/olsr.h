// What other files call of olsr.cpp.
#pragma once

#include "dissect/core/span.h"

void olsr_print(dissect_context* ctx, pdu_span pdu, bool is_ipv6);
