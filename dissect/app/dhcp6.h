// What other files call of dhcp6.cpp.
#pragma once

#include "dissect/core/span.h"

void dhcp6_print(dissect_context* ctx, pdu_span pdu);
