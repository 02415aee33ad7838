// What other files call of vtp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void vtp_print(dissect_context* ctx, pdu_span pdu);
