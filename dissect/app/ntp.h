// What other files call of ntp.cpp.
#pragma once

#include "dissect/core/span.h"

void ntp_print(dissect_context* ctx, pdu_span pdu);
