// What other files call of vtp.cpp.
#pragma once

#include "dissect/core/span.h"

void vtp_print(dissect_context* ctx, pdu_span pdu);
