// What other files call of babel.cpp.
#pragma once

#include "dissect/core/dissect.h"

void babel_print(dissect_context* ctx, pdu_span pdu);
