// What other files call of fddi.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t fddi_link_print(dissect_context* ctx, pdu_span frame);
uint32_t fddi_print(dissect_context* ctx, pdu_span frame);
