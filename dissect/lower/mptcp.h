// What other files call of mptcp.cpp.
#pragma once

#include "dissect/core/dissect.h"

int mptcp_print(dissect_context* ctx, const uint8_t* option, uint32_t option_length, uint8_t tcp_flags);
