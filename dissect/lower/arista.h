// What other files call of arista.cpp.
#pragma once

#include "dissect/core/span.h"

int arista_print(dissect_context* ctx, pdu_span pdu);
