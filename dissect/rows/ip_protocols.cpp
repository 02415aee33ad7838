// The IP next-protocol table: what each protocol number hands its payload to.
#include "dissect/control/pim.h"
#include "dissect/control/rsvp.h"
#include "dissect/core/ether.h"
#include "dissect/core/icmp.h"
#include "dissect/core/icmp6.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/ip_demux.h"
#include "dissect/core/packet_types.h"
#include "dissect/core/span.h"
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

void print_icmp(dissect_context* ctx, pdu_span payload, const ip_carrier& ip)
{
    if (ip.version == 4)
        icmp_print(ctx, payload, ip);
    else
        print_wrong_ip_version(ctx, ip_protocol_icmp, 4);
}

void print_igmp(dissect_context* ctx, pdu_span payload, const ip_carrier& ip)
{
    if (ip.version == 4)
        igmp_print(ctx, payload);
    else
        print_wrong_ip_version(ctx, ip_protocol_igmp, 4);
}

void print_icmp6(dissect_context* ctx, pdu_span payload, const ip_carrier& ip)
{
    if (ip.version == 6)
        icmp6_print(ctx, payload, ip);
    else
        print_wrong_ip_version(ctx, ip_protocol_icmp6, 6);
}

void print_ospf(dissect_context* ctx, pdu_span payload, const ip_carrier& ip)
{
    if (ip.version == 6)
        ospf3_print(ctx, payload);
    else
        ospf2_print(ctx, payload);
}

void print_vrrp_or_carp(dissect_context* ctx, pdu_span payload, const ip_carrier& ip)
{
    if (ctx->packet_type == PT_CARP)
        carp_print(ctx, payload, ip.ttl);
    else
        vrrp_print(ctx, payload, ip);
}

void print_ethernet(dissect_context* ctx, pdu_span payload, const ip_carrier& ip)
{
    if (ip.version == 6)
        inner_ether_print(ctx, payload);
    else
        print_wrong_ip_version(ctx, ip_protocol_ethernet, 6);
}

// AH headers are printed and stepped over by the demultiplexer itself.
bool ah_step(dissect_context* ctx, pdu_span* payload, uint8_t* protocol)
{
    ctx->protocol_name = "ah";
    if (!payload->has_or_mark(ctx, 1, {.short_text = " (invalid)"}))
        return false;
    const uint8_t next = payload->p[0];
    const int ah_length = ah_print(ctx, *payload);
    if (ah_length <= 0)
        return false;
    const auto skip = static_cast<uint32_t>(ah_length);
    // Never step past the captured bytes; the declared length may be shorter.
    field_require(ctx, payload->p, skip);
    if (!payload->skip(skip))
        *payload = {payload->p + skip, 0};
    *protocol = next;
    return true;
}

constexpr ip_proto_row rows[] = {
    {ip_protocol_icmp, print_icmp},
    {ip_protocol_igmp, print_igmp},
    {ip_protocol_ipv4, ip_payload_print<ip_print>},
    {ip_protocol_tcp, tcp_print},
    {ip_protocol_egp, ip_payload_print<egp_print>},
    {ip_protocol_igrp, ip_payload_print<igrp_print>},
    {ip_protocol_udp, udp_print},
    {ip_protocol_dccp, ip_payload_with_carrier_print<dccp_print>},
    {ip_protocol_ipv6, ip_payload_print<ip6_print>},
    {ip_protocol_rsvp, ip_payload_print<rsvp_print>},
    {ip_protocol_gre, ip_payload_print<gre_print>},
    {ip_protocol_esp, ip_payload_print<esp_print>},
    {.protocol = ip_protocol_ah, .print = nullptr, .step = ah_step},
    {ip_protocol_mobile, ip_payload_print<mobile_print>},
    {ip_protocol_icmp6, print_icmp6},
    {ip_protocol_no_next_header,
     [](dissect_context* ctx, pdu_span, const ip_carrier&) { ctx->print(ctx, "no next header"); }},
    {ip_protocol_nd,
     [](dissect_context* ctx, pdu_span payload, const ip_carrier&) { ctx->print(ctx, " nd %u", payload.left); }},
    {ip_protocol_eigrp, ip_payload_print<eigrp_print>},
    {ip_protocol_ospf, print_ospf},
    {ip_protocol_pim, ip_payload_with_carrier_print<pim_print>},
    {ip_protocol_ipcomp, ip_payload_print<ipcomp_print>},
    {ip_protocol_vrrp, print_vrrp_or_carp},
    {ip_protocol_pgm, ip_payload_with_carrier_print<pgm_print>},
    {ip_protocol_sctp, ip_payload_with_carrier_print<sctp_print>},
    {ip_protocol_ethernet, print_ethernet},
};

} // namespace

const std::span<const ip_proto_row> ip_proto_rows{rows};
