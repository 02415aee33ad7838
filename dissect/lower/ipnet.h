// What other files call of ipnet.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t ipnet_link_print(dissect_context* ctx, pdu_span frame);
