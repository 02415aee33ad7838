// What other files call of mpls.cpp.
#pragma once

#include "dissect/core/span.h"

void mpls_print(dissect_context* ctx, pdu_span pdu);
