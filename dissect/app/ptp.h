// What other files call of ptp.cpp.
#pragma once

#include "dissect/core/span.h"

void ptp_print(dissect_context* ctx, pdu_span message);
