// What other files call of enc.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t enc_link_print(dissect_context* ctx, pdu_span frame);
