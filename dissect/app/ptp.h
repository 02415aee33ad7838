// What other files call of ptp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void ptp_print(dissect_context* ctx, pdu_span message);
