// What other files call of tcp.cpp: the TCP printer, the segment it hands up,
// and the tables it walks.
#pragma once

#include <span>

#include "dissect/core/ip_demux.h"
#include "dissect/core/packet_types.h"
#include "dissect/core/port_set.h"
#include "dissect/core/span.h"

void tcp_print(dissect_context* ctx, pdu_span segment, const ip_carrier& ip);
uint16_t tcp_checksum_ipv4(dissect_context* ctx, const uint8_t* ip_header, const uint8_t* segment, uint32_t length);
uint16_t tcp_checksum_ipv6(dissect_context* ctx, const uint8_t* ip6_header, const uint8_t* segment, uint32_t length);
void tcp_rst_data_print(dissect_context* ctx, pdu_span rst_data);

// What a segment hands up: its payload (part of a stream), its ports and
// what the IP layer knew.
struct tcp_segment {
    pdu_span payload;
    uint16_t source_port;
    uint16_t destination_port;
    const ip_carrier* ip;
    const uint8_t* header; // the TCP header
};

using tcp_payload_printer = void (*)(dissect_context* ctx, const tcp_segment& s);

struct tcp_port_row {
    uint16_t port;
    const char* prefix; // printed before the payload, when not null
    tcp_payload_printer print;
};

// Either port may match; the first matching row wins, so the order matters.
extern const std::span<const tcp_port_row> tcp_port_rows; // the table: dissect/rows/tcp_ports.cpp
// The ports of tcp_port_rows, so that a segment between two ports no row
// names (most of them) skips the walk.
extern const port_set tcp_row_ports; // dissect/rows/tcp_ports.cpp

// -T: the packet type alone decides what the payload is; a type no row names
// leaves the payload undecoded.
struct tcp_packet_type_row {
    packet_type_code type;
    tcp_payload_printer print;
};
extern const std::span<const tcp_packet_type_row> tcp_packet_type_rows; // dissect/rows/tcp_ports.cpp

template <auto print> void tcp_payload_print(dissect_context* ctx, const tcp_segment& s)
{
    print_pdu<print>(ctx, s.payload);
}
