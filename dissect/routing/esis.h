// What other files call of esis.cpp.
#pragma once

#include "dissect/core/span.h"

void esis_print(dissect_context* ctx, pdu_span pdu);
