// What other files call of ip_demux.cpp: the IP next-protocol demultiplexer,
// what an IP datagram hands up with its payload, and the table it walks.
#pragma once

#include <span>

#include "capture/registries/ip_protocols.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"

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

// A row's printer for an entry point that takes the payload's span, and for
// one that takes the carrier after it (what either answers is dropped).
template <auto print> void ip_payload_print(dissect_context* ctx, pdu_span payload, const ip_carrier&)
{
    print_pdu<print>(ctx, payload);
}
template <auto print> void ip_payload_with_carrier_print(dissect_context* ctx, pdu_span payload, const ip_carrier& ip)
{
    print_pdu<print>(ctx, payload, ip);
}

// "[ICMP requires IPv4] (invalid)": a protocol of one IP version in the other.
void print_wrong_ip_version(dissect_context* ctx, uint8_t protocol, uint32_t required_version);

// The addresses alone, for a transport header whose ports are not captured.
// UDP prints them only where it follows the IP header, and its line keeps
// the blank its endpoints end with; TCP prints them behind other headers too.
void print_addresses_without_ports(dissect_context* ctx, const ip_carrier& ip, uint8_t protocol);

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
