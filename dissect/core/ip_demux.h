// What other files call of ip_demux.cpp: the IP next-protocol demultiplexer,
// what an IP datagram hands up with its payload, and the table it walks.
#pragma once

#include <span>

#include "dissect/core/addresses.h"
#include "dissect/core/span.h"

// IP protocol numbers the demultiplexer and the transports name.
enum ip_protocol_number : uint8_t {
    ip_protocol_icmp = 1,
    ip_protocol_igmp = 2,
    ip_protocol_ipv4 = 4,
    ip_protocol_tcp = 6,
    ip_protocol_egp = 8,
    ip_protocol_igrp = 9,
    ip_protocol_udp = 17,
    ip_protocol_dccp = 33,
    ip_protocol_ipv6 = 41,
    ip_protocol_rsvp = 46,
    ip_protocol_gre = 47,
    ip_protocol_esp = 50,
    ip_protocol_ah = 51,
    ip_protocol_mobile = 55,
    ip_protocol_icmp6 = 58,
    ip_protocol_no_next_header = 59,
    ip_protocol_mobility_draft = 62, // the number drafts of Mobile IPv6 used
    ip_protocol_nd = 77,
    ip_protocol_eigrp = 88,
    ip_protocol_ospf = 89,
    ip_protocol_pim = 103,
    ip_protocol_ipcomp = 108,
    ip_protocol_vrrp = 112,
    ip_protocol_pgm = 113,
    ip_protocol_sctp = 132,
    ip_protocol_mobility = 135,
    ip_protocol_ethernet = 143,
};

// What an IP datagram hands up with its payload, filled by IPv4 and IPv6 from
// their fixed header, which they have checked is captured whole.
struct ip_carrier {
    const uint8_t* header; // the fixed header, for pseudo-header checksums
    const uint8_t* source; // 4 or 16 bytes, as the version says
    const uint8_t* destination;
    uint8_t version; // 4 or 6
    uint8_t ttl;     // or hop limit
    // The protocol the fixed header itself names: a transport that finds its
    // own number there follows the header directly; with AH or extension
    // headers in between its endpoints print without addresses.
    uint8_t header_protocol;
    bool fragmented; // a first fragment: the payload is not all here

    [[nodiscard]] bool ipv6() const { return version == 6; }
    [[nodiscard]] uint32_t address_length() const { return version == 6 ? 16 : 4; }
};

void ip_next_proto_print(dissect_context* ctx, pdu_span payload, uint8_t protocol, const ip_carrier& ip);

using ip_payload_printer = void (*)(dissect_context* ctx, pdu_span payload, const ip_carrier& ip);
// A header the demultiplexer steps over itself (AH), so that a chain of them
// cannot nest: it prints the header, moves the payload past it and sets the
// protocol that follows; false ends the datagram.
using ip_header_stepper = bool (*)(dissect_context* ctx, pdu_span* payload, uint8_t* protocol);

struct ip_proto_row {
    uint8_t protocol;
    ip_payload_printer print;
    ip_header_stepper step = nullptr;
};

extern const std::span<const ip_proto_row> ip_proto_rows; // the table: dissect/rows/ip_protocols.cpp

// "[ICMP requires IPv4] (invalid)": a protocol of one IP version in the other.
void print_wrong_ip_version(dissect_context* ctx, uint8_t protocol, uint32_t required_version);

// The endpoints of a transport over IP, its ports named by port_name: with
// headers between IP and the transport the addresses belong to another
// layer, and only the ports print. The IP layer has checked that its fixed
// header, with the addresses, is captured. Inline with the name function
// known, as on every UDP and TCP packet it was before.
template <const char* (*port_name)(dissect_context*, uint16_t)>
void print_transport_endpoints(dissect_context* ctx, const ip_carrier& ip, uint8_t protocol, uint16_t source_port,
                               uint16_t destination_port)
{
    if (ip.header_protocol != protocol) {
        print_endpoints(ctx, port_name(ctx, source_port), nullptr, port_name(ctx, destination_port), nullptr);
    } else if (!ip.ipv6()) {
        print_ipv4_endpoints(ctx, ip.source, source_port, ip.destination, destination_port, port_name);
    } else {
        const char* source = ip6addr_string(ctx, ip.source);
        const char* destination = ip6addr_string(ctx, ip.destination);
        print_endpoints(ctx, source, port_name(ctx, source_port), destination, port_name(ctx, destination_port));
    }
}
