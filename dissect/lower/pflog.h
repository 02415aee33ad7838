// What other files call of pflog.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t pflog_link_print(dissect_context* ctx, pdu_span frame);
