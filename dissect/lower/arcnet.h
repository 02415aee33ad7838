// What other files call of arcnet.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t arcnet_link_print(dissect_context* ctx, pdu_span frame);
uint32_t arcnet_linux_link_print(dissect_context* ctx, pdu_span frame);
