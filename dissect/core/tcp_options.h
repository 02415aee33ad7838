// The TCP options that printers of other folders decode (MPTCP).
#pragma once

#include <span>

#include "dissect/core/span.h"

// A kind the option walk does not decode itself (a row for a kind it does is
// never reached). The printer gets the whole option, kind and length bytes
// included, with nothing beyond it readable, and answers false for a
// malformed option.
struct tcp_option_row {
    uint8_t kind;
    bool (*print)(dissect_context* ctx, pdu_span option, uint8_t tcp_flags);
};
extern const std::span<const tcp_option_row> tcp_option_rows; // the table: dissect/rows/tcp_options.cpp
