// What other files call of mpls.cpp.
#pragma once

#include "dissect/core/dissect.h"

void mpls_print(dissect_context* ctx, pdu_span pdu);
