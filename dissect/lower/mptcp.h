// What other files call of mptcp.cpp.
#pragma once

#include "dissect/core/span.h"

// The whole option, kind and length bytes included; false when malformed.
bool mptcp_print(dissect_context* ctx, pdu_span option, uint8_t tcp_flags);
