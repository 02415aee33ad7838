// The IP next-protocol demultiplexer shared by IPv4 and IPv6, with the AH
// headers it walks itself.
#include "dissect/core/ip_demux.h"
#include "dissect/control/pim.h"
#include "dissect/control/rsvp.h"
#include "dissect/core/dissect.h"
#include "dissect/core/ether.h"
#include "dissect/core/icmp.h"
#include "dissect/core/icmp6.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/tcp.h"
#include "dissect/core/udp.h"
#include "dissect/lower/dccp.h"
#include "dissect/lower/gre.h"
#include "dissect/lower/igmp.h"
#include "dissect/lower/ipsec.h"
#include "dissect/lower/pgm.h"
#include "dissect/lower/sctp.h"
#include "dissect/routing/egp.h"
#include "dissect/routing/eigrp.h"
#include "dissect/routing/igrp.h"
#include "dissect/routing/ospf.h"
#include "dissect/routing/ospf6.h"
#include "dissect/routing/vrrp.h"

namespace
{

// What the next protocol's dissector is given.
struct ip_payload {
    const uint8_t* p;
    uint32_t length;
    uint32_t version;
    int fragmented;
    uint32_t ttl;
    const uint8_t* ip_header;
};

using payload_printer = void (*)(dissect_context* ctx, const ip_payload& ip);

struct ip_proto_row {
    uint8_t protocol;
    payload_printer print;
};

constexpr uint8_t proto_ah = 51;

void print_wrong_version(dissect_context* ctx, uint8_t protocol, uint32_t required_version)
{
    ctx->print(ctx, "[%s requires IPv%u]", value_name_string(ip_proto_names, "unknown", protocol), required_version);
    print_invalid_marker(ctx);
}

void print_icmp(dissect_context* ctx, const ip_payload& ip)
{
    if (ip.version == 4)
        icmp_print(ctx, ip.p, ip.length, ip.ip_header, ip.fragmented);
    else
        print_wrong_version(ctx, 1, 4);
}

void print_igmp(dissect_context* ctx, const ip_payload& ip)
{
    if (ip.version == 4)
        igmp_print(ctx, ip.p, ip.length);
    else
        print_wrong_version(ctx, 2, 4);
}

void print_icmp6(dissect_context* ctx, const ip_payload& ip)
{
    if (ip.version == 6)
        icmp6_print(ctx, ip.p, ip.length, ip.ip_header, ip.fragmented);
    else
        print_wrong_version(ctx, 58, 6);
}

void print_ospf(dissect_context* ctx, const ip_payload& ip)
{
    if (ip.version == 6)
        ospf3_print(ctx, ip.p, ip.length);
    else
        ospf2_print(ctx, ip.p, ip.length, ip.ip_header);
}

void print_vrrp_or_carp(dissect_context* ctx, const ip_payload& ip)
{
    if (ctx->packet_type == PT_CARP)
        carp_print(ctx, ip.p, ip.length, ip.ttl);
    else
        vrrp_print(ctx, ip.p, ip.length, ip.ip_header, ip.ttl, static_cast<int>(ip.version));
}

void print_ethernet(dissect_context* ctx, const ip_payload& ip)
{
    if (ip.version == 6)
        inner_ether_print(ctx, ip.p, ip.length);
    else
        print_wrong_version(ctx, 143, 6);
}

constexpr ip_proto_row ip_proto_rows[] = {
    {1, print_icmp},
    {2, print_igmp},
    {4, [](dissect_context* ctx, const ip_payload& ip) { ip_print(ctx, ip.p, ip.length); }},
    {6,
     [](dissect_context* ctx, const ip_payload& ip) { tcp_print(ctx, ip.p, ip.length, ip.ip_header, ip.fragmented); }},
    {8, [](dissect_context* ctx, const ip_payload& ip) { egp_print(ctx, ip.p, ip.length); }},
    {9, [](dissect_context* ctx, const ip_payload& ip) { igrp_print(ctx, ip.p, ip.length); }},
    {17, [](dissect_context* ctx,
            const ip_payload& ip) { udp_print(ctx, ip.p, ip.length, ip.ip_header, ip.fragmented, ip.ttl); }},
    {33, [](dissect_context* ctx, const ip_payload& ip) { dccp_print(ctx, ip.p, ip.ip_header, ip.length); }},
    {41, [](dissect_context* ctx, const ip_payload& ip) { ip6_print(ctx, ip.p, ip.length); }},
    {46, [](dissect_context* ctx, const ip_payload& ip) { rsvp_print(ctx, ip.p, ip.length); }},
    {47, [](dissect_context* ctx, const ip_payload& ip) { gre_print(ctx, ip.p, ip.length); }},
    {50,
     [](dissect_context* ctx, const ip_payload& ip) {
         esp_print(ctx, ip.p, ip.length, ip.ip_header, ip.version, ip.fragmented, ip.ttl);
     }},
    {55, [](dissect_context* ctx, const ip_payload& ip) { mobile_print(ctx, ip.p, ip.length); }},
    {58, print_icmp6},
    {59, [](dissect_context* ctx, const ip_payload&) { ctx->print(ctx, "no next header"); }},
    {77, [](dissect_context* ctx, const ip_payload& ip) { ctx->print(ctx, " nd %u", ip.length); }},
    {88, [](dissect_context* ctx, const ip_payload& ip) { eigrp_print(ctx, ip.p, ip.length); }},
    {89, print_ospf},
    {103, [](dissect_context* ctx, const ip_payload& ip) { pim_print(ctx, ip.p, ip.length, ip.ip_header); }},
    {108, [](dissect_context* ctx, const ip_payload& ip) { ipcomp_print(ctx, ip.p); }},
    {112, print_vrrp_or_carp},
    {113, [](dissect_context* ctx, const ip_payload& ip) { pgm_print(ctx, ip.p, ip.length, ip.ip_header); }},
    {132, [](dissect_context* ctx, const ip_payload& ip) { sctp_print(ctx, ip.p, ip.ip_header, ip.length); }},
    {143, print_ethernet},
};

void print_unknown_protocol(dissect_context* ctx, uint8_t protocol, uint32_t length)
{
    const char* short_name = ip_proto_short_name(protocol);
    if (!ctx->options.no_name_lookup && short_name != nullptr)
        ctx->print(ctx, " %s", short_name);
    else
        ctx->print(ctx, " ip-proto-%u", protocol);
    ctx->print(ctx, " %u", length);
}

} // namespace

// A first fragment holds only the start of what it carries.
__attribute__((noinline)) static void first_fragment_print(dissect_context* ctx, const ip_proto_row& row,
                                                           const ip_payload& ip)
{
    print_partial(ctx, ip.p, ip.length, [&] { row.print(ctx, ip); });
}

void ip_next_proto_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t ip_version, int fragmented,
                         uint32_t ttl, uint8_t protocol, const uint8_t* ip_header)
{
    // AH headers are skipped in a loop, so a chain of them cannot nest.
    while (protocol == proto_ah) {
        if (!field_available(ctx, p, 1)) {
            ctx->protocol_name = "ah";
            print_cut_or_invalid(ctx, p, 1);
            return;
        }
        const uint8_t next = p[0];
        const int ah_length = ah_print(ctx, p);
        if (ah_length <= 0)
            return;
        const auto skip = static_cast<uint32_t>(ah_length);
        // Never step past the captured bytes.
        field_require(ctx, p, skip);
        p += skip;
        length = length > skip ? length - skip : 0;
        protocol = next;
    }

    const ip_payload ip{p, length, ip_version, fragmented, ttl, ip_header};
    for (const ip_proto_row& row : ip_proto_rows) {
        if (row.protocol == protocol) {
            if (fragmented) [[unlikely]]
                first_fragment_print(ctx, row, ip);
            else
                row.print(ctx, ip);
            return;
        }
    }
    print_unknown_protocol(ctx, protocol, length);
}
