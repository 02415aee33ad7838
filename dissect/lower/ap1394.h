// What other files call of ap1394.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t ap1394_link_print(dissect_context* ctx, pdu_span frame);
