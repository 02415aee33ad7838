// What other files call of stp.cpp.
#pragma once

#include "dissect/core/span.h"

void stp_print(dissect_context* ctx, pdu_span pdu);
