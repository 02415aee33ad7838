// What other files call of lwres.cpp.
#pragma once

#include "dissect/core/dissect.h"

void lwres_print(dissect_context* ctx, pdu_span pdu);
