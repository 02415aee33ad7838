// What other files call of slip.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t slip_bsdos_link_print(dissect_context* ctx, pdu_span frame);
uint32_t slip_link_print(dissect_context* ctx, pdu_span frame);
