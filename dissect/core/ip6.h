// What other files call of ip6.cpp.
#pragma once

#include <span>

#include "dissect/core/span.h"

void ip6_print(dissect_context* ctx, pdu_span datagram);
uint16_t ip6_pseudo_checksum(dissect_context* ctx, const uint8_t* ip6_header, const uint8_t* p, uint32_t length,
                             uint32_t covered_length, uint32_t next_header);
void ip6_final_destination(dissect_context* ctx, uint8_t destination[16], const uint8_t* ip6_header);

// Headers of the IPv6 extension walk that a printer of another layer prints
// (mobility): it gets the rest of the datagram from its header on and
// answers the header's size, or -1; the payload behind it is never decoded.
struct ip6_header_row {
    uint8_t next_header;
    int (*print)(dissect_context* ctx, pdu_span header);
};
extern const std::span<const ip6_header_row> ip6_header_rows; // the table: dissect/rows/ip6_headers.cpp
