// What other files call of babel.cpp.
#pragma once

#include "dissect/core/span.h"

void babel_print(dissect_context* ctx, pdu_span pdu);
