// What other files call of ipfc.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t ipfc_link_print(dissect_context* ctx, pdu_span frame);
