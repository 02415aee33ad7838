// What other files call of forces.cpp.
#pragma once

#include "dissect/core/span.h"

void forces_print(dissect_context* ctx, pdu_span pdu);
