// What other files call of dtp.cpp.
#pragma once

#include "dissect/core/span.h"

void dtp_print(dissect_context* ctx, pdu_span pdu);
