// What other files call of nflog.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t nflog_link_print(dissect_context* ctx, pdu_span frame);
