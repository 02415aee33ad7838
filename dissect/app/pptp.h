// What other files call of pptp.cpp.
#pragma once

#include "dissect/core/span.h"

void pptp_print(dissect_context* ctx, pdu_span message);
