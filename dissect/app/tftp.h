// What other files call of tftp.cpp.
#pragma once

#include "dissect/core/span.h"

void tftp_print(dissect_context* ctx, pdu_span s);
