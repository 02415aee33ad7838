// What other files call of udld.cpp.
#pragma once

#include "dissect/core/span.h"

void udld_print(dissect_context* ctx, pdu_span pdu);
