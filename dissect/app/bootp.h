// What other files call of bootp.cpp.
#pragma once

#include "dissect/core/span.h"

void bootp_print(dissect_context* ctx, pdu_span pdu);
