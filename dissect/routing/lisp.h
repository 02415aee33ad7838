// What other files call of lisp.cpp.
#pragma once

#include "dissect/core/span.h"

void lisp_print(dissect_context* ctx, pdu_span pdu);
