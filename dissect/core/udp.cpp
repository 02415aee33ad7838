// UDP: length checks, checksum, NFS recognition and the hand-off of the
// payload by -T packet type or by an ordered list of well-known ports.
#include "dissect/core/udp.h"
#include "dissect/app/ahcp.h"
#include "dissect/app/bootp.h"
#include "dissect/app/dhcp6.h"
#include "dissect/app/dns.h"
#include "dissect/app/isakmp.h"
#include "dissect/app/krb.h"
#include "dissect/app/l2tp.h"
#include "dissect/app/lwapp.h"
#include "dissect/app/lwres.h"
#include "dissect/app/netflow.h"
#include "dissect/app/nfs.h"
#include "dissect/app/nfs_reply.h"
#include "dissect/app/ntp.h"
#include "dissect/app/ptp.h"
#include "dissect/app/radius.h"
#include "dissect/app/rx.h"
#include "dissect/app/sflow.h"
#include "dissect/app/snmp.h"
#include "dissect/app/someip.h"
#include "dissect/app/sunrpc.h"
#include "dissect/app/syslog.h"
#include "dissect/app/text_protocols.h"
#include "dissect/app/tftp.h"
#include "dissect/app/timed.h"
#include "dissect/app/wb.h"
#include "dissect/app/zephyr.h"
#include "dissect/control/ldp.h"
#include "dissect/control/lmp.h"
#include "dissect/control/lspping.h"
#include "dissect/control/pim.h"
#include "dissect/control/vqp.h"
#include "dissect/core/dissect.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/port_set_internal.h"
#include "dissect/core/rtp.h"
#include "dissect/lower/atalk.h"
#include "dissect/lower/mpls.h"
#include "dissect/lower/pgm.h"
#include "dissect/lower/udp_tunnels.h"
#include "dissect/lower/zep.h"
#include "dissect/routing/aodv.h"
#include "dissect/routing/babel.h"
#include "dissect/routing/bfd.h"
#include "dissect/routing/hncp.h"
#include "dissect/routing/hsrp.h"
#include "dissect/routing/lisp.h"
#include "dissect/routing/olsr.h"
#include "dissect/routing/rip.h"

namespace
{

constexpr uint32_t udp_header_length = 8;
constexpr uint16_t nfs_port = 2049;

struct udp_datagram {
    const uint8_t* payload;
    uint32_t length; // payload bytes: the smaller of the UDP and IP views
    uint16_t source_port;
    uint16_t destination_port;
    const uint8_t* ip_header;
    uint32_t ip_version;
    int fragmented;
    uint32_t ttl;
};

using udp_payload_printer = void (*)(dissect_context* ctx, const udp_datagram& d);

template <void (*Print)(dissect_context*, const uint8_t*, uint32_t)>
void payload_print(dissect_context* ctx, const udp_datagram& d)
{
    Print(ctx, d.payload, d.length);
}

template <void (*Print)(dissect_context*, const uint8_t*)>
void payload_only_print(dissect_context* ctx, const udp_datagram& d)
{
    Print(ctx, d.payload);
}

template <void (*Print)(dissect_context*, const uint8_t*, uint32_t, const uint8_t*)>
void payload_with_ip_print(dissect_context* ctx, const udp_datagram& d)
{
    Print(ctx, d.payload, d.length, d.ip_header);
}

template <void (*Print)(dissect_context*, const uint8_t*, uint32_t, int)>
void payload_with_family_print(dissect_context* ctx, const udp_datagram& d)
{
    Print(ctx, d.payload, d.length, d.ip_version == 6 ? 1 : 0);
}

void dns_print(dissect_context* ctx, const udp_datagram& d)
{
    domain_print(ctx, d.payload, d.length, 0, 0);
}

void mdns_print(dissect_context* ctx, const udp_datagram& d)
{
    domain_print(ctx, d.payload, d.length, 0, 1);
}

void nat_traversal_print(dissect_context* ctx, const udp_datagram& d)
{
    isakmp_rfc3948_print(ctx, d.payload, d.length, d.ip_header, d.ip_version, d.fragmented, d.ttl);
}

void afs_print(dissect_context* ctx, const udp_datagram& d)
{
    rx_print(ctx, d.payload, d.length, d.source_port, d.destination_port, d.ip_header);
}

void bfd_port_print(dissect_context* ctx, const udp_datagram& d)
{
    bfd_print(ctx, d.payload, d.length, d.destination_port);
}

void lwapp_control_to_ap_print(dissect_context* ctx, const udp_datagram& d)
{
    lwapp_control_print(ctx, d.payload, d.length, 1);
}

void lwapp_control_from_ap_print(dissect_context* ctx, const udp_datagram& d)
{
    lwapp_control_print(ctx, d.payload, d.length, 0);
}

void kip_print(dissect_context* ctx, const udp_datagram& d)
{
    if (ctx->options.verbose)
        ctx->print(ctx, "kip ");
    llap_print(ctx, d.payload, d.length);
}

// AppleTalk in UDP is told apart by its LAP type byte.
bool is_kip(dissect_context* ctx, const udp_datagram& d)
{
    return bytes_available_after(ctx, d.payload) > 2 && d.payload[2] == 2;
}

// A compound packet runs to the datagram's end, or to what is captured of it.
void rtcp_walk_print(dissect_context* ctx, const udp_datagram& d)
{
    const uint8_t* position = d.payload;
    const uint8_t* end = ctx->snapshot_end;
    while (position < end)
        position = rtcp_print(ctx, position, end);
}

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

// Tested in order, which is precedence: when a datagram's two ports are
// claimed by two rows, the earlier row takes it, so the rows are not sorted by
// port. A fresh port goes at the end unless its protocol must win over a row
// already there. Rows that share a printer stand together, so splitting a
// port list over rows keeps the order.
constexpr udp_port_row udp_port_rows[] = {
    {port_side::either, 53, 53, port_alone, dns_print},
    {port_side::either, 67, 68, port_alone, payload_print<bootp_print>},
    {port_side::either, 69, 69, port_alone, payload_print<tftp_print>},
    {port_side::either, 88, 88, port_alone, payload_only_print<kerberos_print>},
    {port_side::either, 123, 123, port_alone, payload_print<ntp_print>},
    {port_side::either, 161, 162, port_alone, payload_print<snmp_print>},
    {port_side::either, 319, 320, port_alone, payload_print<ptp_print>},
    {port_side::either, 496, 496, port_alone, payload_print<cisco_autorp_print>},
    {port_side::either, 500, 500, port_alone, payload_with_ip_print<isakmp_print>},
    {port_side::either, 514, 514, port_alone, payload_print<syslog_print>},
    {port_side::either, 520, 520, port_alone, payload_print<rip_print>},
    {port_side::either, 521, 521, port_alone, payload_print<ripng_print>},
    {port_side::either, 525, 525, port_alone, payload_only_print<timed_print>},
    {port_side::either, 546, 547, port_alone, payload_print<dhcp6_print>},
    {port_side::either, 646, 646, port_alone, payload_print<ldp_print>},
    {port_side::either, 654, 654, port_alone, payload_with_family_print<aodv_print>},
    {port_side::either, 698, 698, port_alone, payload_with_family_print<olsr_print>},
    {port_side::either, 701, 701, port_alone, payload_print<lmp_print>},
    {port_side::either, 750, 750, port_alone, payload_only_print<kerberos_print>},
    {port_side::either, 921, 921, port_alone, payload_print<lwres_print>},
    {port_side::either, 5353, 5353, port_alone, mdns_print},
    {port_side::either, 4500, 4500, port_alone, nat_traversal_print},
    {port_side::either, 7500, 7500, port_alone, payload_with_ip_print<isakmp_print>},
    {port_side::either, 8500, 8500, port_alone, payload_with_ip_print<isakmp_print>},
    {port_side::either, 1701, 1701, port_alone, payload_print<l2tp_print>},
    {port_side::destination, 3456, 3456, port_alone, payload_print<vat_print>},
    {port_side::either, 2103, 2104, port_alone, payload_print<zephyr_print>},
    {port_side::either, 7000, 7009, port_alone, afs_print},
    {port_side::either, 5359, 5359, port_alone, payload_print<ahcp_print>},
    {port_side::either, 6696, 6697, port_alone, payload_print<babel_print>},
    {port_side::either, 8231, 8231, port_alone, payload_print<hncp_print>},
    {port_side::destination, 4567, 4567, port_alone, payload_print<wb_print>},
    {port_side::either, 1645, 1645, port_alone, payload_print<radius_print>},
    {port_side::either, 1812, 1812, port_alone, payload_print<radius_print>},
    {port_side::either, 1646, 1646, port_alone, payload_print<radius_print>},
    {port_side::either, 1813, 1813, port_alone, payload_print<radius_print>},
    {port_side::either, 1700, 1700, port_alone, payload_print<radius_print>},
    {port_side::either, 3799, 3799, port_alone, payload_print<radius_print>},
    {port_side::destination, 1985, 1985, port_alone, payload_print<hsrp_print>},
    {port_side::either, 3503, 3503, port_alone, payload_print<lspping_print>},
    {port_side::destination, 3784, 3784, port_alone, bfd_port_print},
    {port_side::destination, 4784, 4784, port_alone, bfd_port_print},
    {port_side::destination, 6784, 6784, port_alone, bfd_port_print},
    {port_side::destination, 3785, 3785, port_alone, bfd_port_print},
    {port_side::either, 1589, 1589, port_alone, payload_print<vqp_print>},
    {port_side::either, 6343, 6343, port_alone, payload_print<sflow_print>},
    {port_side::destination, 12223, 12223, port_alone, lwapp_control_to_ap_print},
    {port_side::source, 12223, 12223, port_alone, lwapp_control_from_ap_print},
    {port_side::either, 12222, 12222, port_alone, payload_print<lwapp_data_print>},
    {port_side::either, 5060, 5060, port_alone, payload_print<sip_print>},
    {port_side::either, 8472, 8472, port_alone, payload_print<otv_print>},
    {port_side::either, 4789, 4789, port_alone, payload_print<vxlan_print>},
    {port_side::destination, 6081, 6081, port_alone, payload_print<geneve_print>},
    {port_side::either, 4342, 4342, port_alone, payload_print<lisp_print>},
    {port_side::either, 4790, 4790, port_alone, payload_print<vxlan_gpe_print>},
    {port_side::either, 17754, 17754, port_alone, payload_print<zep_print>},
    {port_side::either, 6635, 6635, port_alone, payload_print<mpls_print>},
    {port_side::either, 200, 327, is_kip, kip_print},
    {port_side::either, 768, 895, is_kip, kip_print},
    {port_side::either, 16512, 16639, is_kip, kip_print},
    {port_side::either, 30490, 30490, port_alone, payload_print<someip_print>},
    {port_side::source, 49152, 49152, port_alone, payload_print<bcm_li_print>},
};

bool port_row_matches(const udp_port_row& row, uint16_t source_port, uint16_t destination_port)
{
    auto in = [&](uint16_t port) { return port >= row.low && port <= row.high; };
    switch (row.side) {
    case port_side::either:
        return in(source_port) || in(destination_port);
    case port_side::source:
        return in(source_port);
    case port_side::destination:
        return in(destination_port);
    }
    return false;
}

// Ports some row names, on either side, so that a datagram between two
// ports no row names (most of them) skips the walk.
constexpr port_set row_ports = [] {
    port_set ports{};
    for (const udp_port_row& row : udp_port_rows)
        ports.add(row.low, row.high);
    return ports;
}();

// Answers whether a row took the payload.
bool udp_port_print(dissect_context* ctx, const udp_datagram& d)
{
    if (!row_ports.has(d.source_port) && !row_ports.has(d.destination_port))
        return false;
    for (const udp_port_row& row : udp_port_rows) {
        if (!port_row_matches(row, d.source_port, d.destination_port))
            continue;
        if (row.accepts != nullptr && !row.accepts(ctx, d))
            continue;
        row.print(ctx, d);
        return true;
    }
    return false;
}

void sunrpc_or_nfs_reply_print(dissect_context* ctx, const udp_datagram& d)
{
    if (fetch_be_u32(ctx, d.payload + 4) == 0)
        sunrpc_print(ctx, d.payload, d.length, d.ip_header);
    else
        nfs_reply_with_addresses_print(ctx, d.payload, d.length, d.ip_header);
}

void pgm_payload_print(dissect_context* ctx, const udp_datagram& d)
{
    pgm_print(ctx, d.payload, d.length, d.ip_header);
}

void dissect_by_packet_type(dissect_context* ctx, const udp_datagram& d)
{
    auto endpoints = [&] { print_udp_endpoints(ctx, d.ip_header, d.source_port, d.destination_port); };
    switch (ctx->packet_type) {
    case PT_VAT:
        endpoints();
        vat_print(ctx, d.payload, d.length);
        break;
    case PT_WB:
        endpoints();
        wb_print(ctx, d.payload, d.length);
        break;
    case PT_RPC:
        sunrpc_or_nfs_reply_print(ctx, d);
        break;
    case PT_RTP:
        endpoints();
        rtp_print(ctx, d.payload, d.length);
        break;
    case PT_RTCP:
        endpoints();
        rtcp_walk_print(ctx, d);
        break;
    case PT_SNMP:
        endpoints();
        snmp_print(ctx, d.payload, d.length);
        break;
    case PT_CNFP:
        endpoints();
        cnfp_print(ctx, d.payload);
        break;
    case PT_TFTP:
        endpoints();
        tftp_print(ctx, d.payload, d.length);
        break;
    case PT_AODV:
        endpoints();
        payload_with_family_print<aodv_print>(ctx, d);
        break;
    case PT_RADIUS:
        endpoints();
        radius_print(ctx, d.payload, d.length);
        break;
    case PT_VXLAN:
        endpoints();
        vxlan_print(ctx, d.payload, d.length);
        break;
    case PT_PGM:
    case PT_PGM_ZMTP1:
        endpoints();
        pgm_payload_print(ctx, d);
        break;
    case PT_LMP:
        endpoints();
        lmp_print(ctx, d.payload, d.length);
        break;
    case PT_PTP:
        endpoints();
        ptp_print(ctx, d.payload, d.length);
        break;
    case PT_SOMEIP:
        endpoints();
        someip_print(ctx, d.payload, d.length);
        break;
    case PT_DOMAIN:
        endpoints();
        dns_print(ctx, d);
        break;
    default: // carp, zmtp1 and resp are not UDP payloads: nothing at all
        break;
    }
}

// NFS calls and replies are recognised by port and RPC direction.
bool nfs_print(dissect_context* ctx, const udp_datagram& d)
{
    if (!field_available(ctx, d.payload, 8))
        return false;
    uint32_t xid = load_be_u32(d.payload);
    uint32_t direction = load_be_u32(d.payload + 4);
    if (d.destination_port == nfs_port && direction == 0) {
        char text[32];
        print_composed(ctx, text, text_builder(text).literal("NFS request xid ").decimal(xid).character(' '));
        nfs_request_print(ctx, d.payload, d.length, d.ip_header);
        return true;
    }
    if (d.source_port == nfs_port && direction == 1) {
        char text[32];
        print_composed(ctx, text, text_builder(text).literal("NFS reply xid ").decimal(xid).character(' '));
        nfs_reply_print(ctx, d.payload, d.length, d.ip_header);
        return true;
    }
    return false;
}

void udp_checksum_print(dissect_context* ctx, const uint8_t* bp, const udp_datagram& d)
{
    uint16_t received = load_be_u16(bp + 6);
    uint16_t sum;
    if (d.ip_version == 6) {
        if (!field_available(ctx, d.payload, d.length))
            return;
        sum = udp_checksum_ipv6(ctx, d.ip_header, bp, d.length + udp_header_length);
    } else {
        if (ctx->options.verbose < 2)
            return;
        if (received == 0) {
            ctx->print(ctx, "[no cksum] ");
            return;
        }
        if (!field_available(ctx, d.payload, d.length))
            return;
        sum = udp_checksum_ipv4(ctx, d.ip_header, bp, d.length + udp_header_length);
    }
    if (sum != 0)
        ctx->print(ctx, "[bad udp cksum 0x%04x -> 0x%04x!] ", received, internet_checksum_expected(received, sum));
    else
        ctx->print(ctx, "[udp sum ok] ");
}

} // namespace

uint16_t udp_checksum_ipv4(dissect_context* ctx, const uint8_t* ip_header, const uint8_t* datagram, uint32_t covered)
{
    return ip_pseudo_checksum(ctx, ip_header, datagram, covered, covered, 17);
}

uint16_t udp_checksum_ipv6(dissect_context* ctx, const uint8_t* ip6_header, const uint8_t* datagram, uint32_t covered)
{
    return ip6_pseudo_checksum(ctx, ip6_header, datagram, covered, covered, 17);
}

void print_udp_endpoints(dissect_context* ctx, const uint8_t* ip_header, int source_port, int destination_port)
{
    const bool ipv6 = (fetch_u8(ctx, ip_header) >> 4) == 6;
    // With headers in between, the addresses belong to another layer.
    if (fetch_u8(ctx, ip_header + (ipv6 ? 6 : 9)) != 17) {
        if (source_port != -1)
            print_endpoints(ctx, udpport_string(ctx, static_cast<uint16_t>(source_port)), nullptr,
                            udpport_string(ctx, static_cast<uint16_t>(destination_port)), nullptr);
        return;
    }
    if (!ipv6 && source_port != -1) {
        field_require(ctx, ip_header + 12, 8);
        print_ipv4_endpoints(ctx, ip_header + 12, static_cast<uint16_t>(source_port), ip_header + 16,
                             static_cast<uint16_t>(destination_port), udpport_string);
        return;
    }
    const char* source = ipv6 ? fetch_ip6addr_string(ctx, ip_header + 8) : fetch_ipaddr_string(ctx, ip_header + 12);
    const char* destination =
        ipv6 ? fetch_ip6addr_string(ctx, ip_header + 24) : fetch_ipaddr_string(ctx, ip_header + 16);
    if (source_port == -1)
        print_endpoints(ctx, source, nullptr, destination, nullptr);
    else
        print_endpoints(ctx, source, udpport_string(ctx, static_cast<uint16_t>(source_port)), destination,
                        udpport_string(ctx, static_cast<uint16_t>(destination_port)));
}

void udp_print(dissect_context* ctx, const uint8_t* bp, uint32_t length, const uint8_t* ip_header, int fragmented,
               uint32_t ttl)
{
    ctx->protocol_name = "udp";

    if (!field_available(ctx, bp + 2, 2)) {
        print_udp_endpoints(ctx, ip_header, -1, -1);
        print_cut_or_invalid(ctx, bp, 4);
        return;
    }
    const uint16_t source_port = load_be_u16(bp);
    const uint16_t destination_port = load_be_u16(bp + 2);
    auto endpoints = [&] { print_udp_endpoints(ctx, ip_header, source_port, destination_port); };

    if (length < udp_header_length) {
        endpoints();
        ctx->print(ctx, "truncated-udp %u", length);
        return;
    }
    if (!field_available(ctx, bp + 4, 2)) {
        endpoints();
        print_cut_or_invalid(ctx, bp + 4, 2);
        return;
    }
    uint32_t udp_length = load_be_u16(bp + 4);
    if (udp_length == 0 && length > 65535) // a jumbogram
        udp_length = length;
    if (udp_length < udp_header_length) {
        endpoints();
        ctx->print(ctx, "truncated-udplength %u", udp_length);
        return;
    }
    // The datagram's own length ends what it carries, within the IP payload
    // (a first fragment's payload only ends the bytes at hand). Mostly the
    // two ends are one; otherwise the datagram is printed again narrowed.
    if (end_address(bp, udp_length) < ctx->declared_end) [[unlikely]] {
        print_narrowed(ctx, bp, udp_length, [&] { udp_print(ctx, bp, length, ip_header, fragmented, ttl); });
        return;
    }
    udp_length -= udp_header_length;
    length -= udp_header_length;
    if (!field_available(ctx, bp, udp_header_length)) {
        endpoints();
        print_cut_or_invalid(ctx, bp, udp_header_length);
        return;
    }

    const uint32_t ip_version = (fetch_u8(ctx, ip_header) >> 4) == 6 ? 6 : 4;
    const udp_datagram d{bp + udp_header_length,
                         udp_length < length ? udp_length : length,
                         source_port,
                         destination_port,
                         ip_header,
                         ip_version,
                         fragmented,
                         ttl};

    if (ctx->packet_type != 0) {
        dissect_by_packet_type(ctx, d);
        return;
    }

    endpoints();
    if (!ctx->options.quiet && nfs_print(ctx, d))
        return;
    if (ctx->options.verbose && !ctx->options.no_checksum_verify && !fragmented)
        udp_checksum_print(ctx, bp, d);
    if (!ctx->options.quiet && udp_port_print(ctx, d))
        return;

    if (udp_length <= length || fragmented) {
        char text[24];
        print_composed(ctx, text, text_builder(text).literal("UDP, length ").decimal(udp_length));
    } else
        ctx->print(ctx, "UDP, bad length %u > %u", udp_length, length);
}
