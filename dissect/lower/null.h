// What other files call of null.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t null_link_print(dissect_context* ctx, pdu_span frame);
