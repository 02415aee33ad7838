// Address texts the core's caches make for protocols outside it: DECnet's
// area.node (decnet_addr_string) and the Q.922 address (linkaddr_string of
// type 1). The Frame Relay printer reads its address with the same parser.
#pragma once

#include "dissect/core/span.h"

// "area.node" in a heap buffer the caller owns.
const char* dnnum_string(dissect_context* ctx, uint16_t address);

enum class q922_parse {
    decoded,
    invalid,
    cut_short, // by the frame's length or by the capture
};

// Reads the address at the front of the frame without unwinding; when cut
// short, *address_length is the bytes it needed then.
q922_parse parse_q922_header(const dissect_context* ctx, const pdu_span& frame, uint32_t* dlci,
                             uint32_t* address_length, uint32_t* flags);

// "DLCI n", or why there is none; a static buffer that linkaddr_string's
// callers hold past the call.
const char* q922_string(dissect_context* ctx, const uint8_t* address, uint32_t length);
