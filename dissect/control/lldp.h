// What other files call of lldp.cpp.
#pragma once

#include "dissect/core/span.h"

void lldp_print(dissect_context* ctx, pdu_span pdu);
