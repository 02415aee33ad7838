// What other files call of isis.cpp.
#pragma once

#include "dissect/core/span.h"

int isis_print(dissect_context* ctx, pdu_span pdu);
