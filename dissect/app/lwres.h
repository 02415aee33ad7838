// What other files call of lwres.cpp.
#pragma once

#include "dissect/core/span.h"

void lwres_print(dissect_context* ctx, pdu_span pdu);
