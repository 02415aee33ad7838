// What other files call of rsvp.cpp.
#pragma once

#include "dissect/core/span.h"

void rsvp_print(dissect_context* ctx, pdu_span pdu);
