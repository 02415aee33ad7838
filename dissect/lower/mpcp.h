// What other files call of mpcp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void mpcp_print(dissect_context* ctx, pdu_span pdu);
