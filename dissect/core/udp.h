// What other files call of udp.cpp: the UDP printer, the datagram it hands
// up, and the tables it walks.
#pragma once

#include <span>

#include "dissect/core/ip_demux.h"
#include "dissect/core/packet_types.h"
#include "dissect/core/port_set.h"
#include "dissect/core/span.h"

void udp_print(dissect_context* ctx, pdu_span datagram, const ip_carrier& ip);
uint16_t udp_checksum_ipv4(dissect_context* ctx, const uint8_t* ip_header, const uint8_t* datagram, uint32_t covered);
uint16_t udp_checksum_ipv6(dissect_context* ctx, const uint8_t* ip6_header, const uint8_t* datagram, uint32_t covered);

// What a datagram hands up: its payload (the smaller of the UDP and IP
// views), its ports and what the IP layer knew.
struct udp_datagram {
    pdu_span payload;
    uint16_t source_port;
    uint16_t destination_port;
    const ip_carrier* ip;
};

using udp_payload_printer = void (*)(dissect_context* ctx, const udp_datagram& d);

enum class port_side : uint8_t { either, source, destination };

struct udp_port_row {
    port_side side;
    uint16_t low;
    uint16_t high;
    bool (*accepts)(dissect_context* ctx, const udp_datagram& d); // null: the port alone decides
    udp_payload_printer print;
};

// The accepts of a row whose port alone decides.
constexpr bool (*port_alone)(dissect_context*, const udp_datagram&) = nullptr;

// Tested in order, which is precedence: the first row that matches and
// accepts takes the datagram.
extern const std::span<const udp_port_row> udp_port_rows; // the table: dissect/rows/udp_ports.cpp
// Ports some row of udp_port_rows names, on either side, so that a datagram
// between two ports no row names (most of them) skips the walk.
extern const port_set udp_row_ports; // dissect/rows/udp_ports.cpp
// Rows tried before the checksum is verified (NFS calls and replies, told
// by port and RPC direction), with the same walk.
extern const std::span<const udp_port_row> udp_rpc_rows; // dissect/rows/udp_ports.cpp

// -T: the packet type alone decides what the payload is.
struct udp_packet_type_row {
    packet_type_code type;
    bool endpoints; // the endpoints print first
    udp_payload_printer print;
};
// A packet type no row names prints nothing at all.
extern const std::span<const udp_packet_type_row> udp_packet_type_rows; // dissect/rows/udp_ports.cpp

template <auto print> void udp_payload_print(dissect_context* ctx, const udp_datagram& d)
{
    print_pdu<print>(ctx, d.payload);
}

template <auto print> void udp_payload_with_ip_print(dissect_context* ctx, const udp_datagram& d)
{
    print_pdu<print>(ctx, d.payload, *d.ip);
}
