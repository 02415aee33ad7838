// What other files call of ppi.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t ppi_link_print(dissect_context* ctx, pdu_span frame);
