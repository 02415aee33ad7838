// What other files call of vsock.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t vsock_link_print(dissect_context* ctx, pdu_span frame);
