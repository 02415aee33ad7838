// What other files call of bgp_prefix.cpp.
#pragma once

#include "dissect/core/span.h"

// BGP item decoders that other dissectors share. The prefix decoders write
// "address/length" and answer the bytes the item used, -1 for an impossible
// prefix length or -2 for an item too short for its prefix. The item opens
// the span, which bounds it.
int decode_ipv4_prefix(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size);
int decode_ipv6_prefix(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size);
// The 8 bytes at p, which the caller's span has vouched for; text in the
// caller's buffer.
constexpr size_t route_distinguisher_text_size = 42;
const char* route_distinguisher_string(dissect_context* ctx, const uint8_t* p,
                                       char (&text)[route_distinguisher_text_size]);
// asdot ("high.low") under -b for numbers above 65535; the buffer wants 12 bytes.
const char* as_number_string(dissect_context* ctx, char* buffer, size_t size, uint32_t as_number);
