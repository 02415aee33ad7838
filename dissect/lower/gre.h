// What other files call of gre.cpp.
#pragma once

#include "dissect/core/span.h"

void gre_print(dissect_context* ctx, pdu_span pdu);
