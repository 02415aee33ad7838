// What other files call of mobility.cpp.
#pragma once

#include "dissect/core/span.h"

// The header from its first byte on, to the datagram's end; answers the
// header's size, or -1.
int mobility_print(dissect_context* ctx, pdu_span header);
