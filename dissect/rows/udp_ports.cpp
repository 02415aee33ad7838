// The UDP tables: the ordered port rows, the NFS rows tried before the
// checksum, and what each -T packet type hands the payload to.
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
#include "dissect/core/packet_types.h"
#include "dissect/core/rtp.h"
#include "dissect/core/span.h"
#include "dissect/core/udp.h"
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

constexpr uint16_t nfs_port = 2049;

template <auto print> void payload_with_family_print(dissect_context* ctx, const udp_datagram& d)
{
    print_pdu<print>(ctx, d.payload, d.ip->ipv6());
}

void dns_print(dissect_context* ctx, const udp_datagram& d)
{
    domain_print(ctx, d.payload, false, false);
}

void mdns_print(dissect_context* ctx, const udp_datagram& d)
{
    domain_print(ctx, d.payload, false, true);
}

void afs_print(dissect_context* ctx, const udp_datagram& d)
{
    rx_print(ctx, d.payload, d.source_port, d.destination_port, *d.ip);
}

void bfd_port_print(dissect_context* ctx, const udp_datagram& d)
{
    bfd_print(ctx, d.payload, d.destination_port);
}

void lwapp_control_to_ap_print(dissect_context* ctx, const udp_datagram& d)
{
    lwapp_control_print(ctx, d.payload, true);
}

void lwapp_control_from_ap_print(dissect_context* ctx, const udp_datagram& d)
{
    lwapp_control_print(ctx, d.payload, false);
}

void kip_print(dissect_context* ctx, const udp_datagram& d)
{
    if (ctx->options.verbose)
        ctx->print(ctx, "kip ");
    llap_print(ctx, d.payload);
}

// AppleTalk in UDP is told apart by its LAP type byte.
bool is_kip(dissect_context* ctx, const udp_datagram& d)
{
    return d.payload.available(ctx, 3) && d.payload.p[2] == 2;
}

// Rows that share a printer stand together, so splitting a port list over
// rows keeps the order. A fresh port goes at the end unless its protocol must
// win over a row already there.
constexpr udp_port_row port_rows[] = {
    {port_side::either, 53, 53, port_alone, dns_print},
    {port_side::either, 67, 68, port_alone, udp_payload_print<bootp_print>},
    {port_side::either, 69, 69, port_alone, udp_payload_print<tftp_print>},
    {port_side::either, 88, 88, port_alone, udp_payload_print<kerberos_print>},
    {port_side::either, 123, 123, port_alone, udp_payload_print<ntp_print>},
    {port_side::either, 161, 162, port_alone, udp_payload_print<snmp_print>},
    {port_side::either, 319, 320, port_alone, udp_payload_print<ptp_print>},
    {port_side::either, 496, 496, port_alone, udp_payload_print<cisco_autorp_print>},
    {port_side::either, 500, 500, port_alone, udp_payload_with_ip_print<isakmp_print>},
    {port_side::either, 514, 514, port_alone, udp_payload_print<syslog_print>},
    {port_side::either, 520, 520, port_alone, udp_payload_print<rip_print>},
    {port_side::either, 521, 521, port_alone, udp_payload_print<ripng_print>},
    {port_side::either, 525, 525, port_alone, udp_payload_print<timed_print>},
    {port_side::either, 546, 547, port_alone, udp_payload_print<dhcp6_print>},
    {port_side::either, 646, 646, port_alone, udp_payload_print<ldp_print>},
    {port_side::either, 654, 654, port_alone, payload_with_family_print<aodv_print>},
    {port_side::either, 698, 698, port_alone, payload_with_family_print<olsr_print>},
    {port_side::either, 701, 701, port_alone, udp_payload_print<lmp_print>},
    {port_side::either, 750, 750, port_alone, udp_payload_print<kerberos_print>},
    {port_side::either, 921, 921, port_alone, udp_payload_print<lwres_print>},
    {port_side::either, 5353, 5353, port_alone, mdns_print},
    {port_side::either, 4500, 4500, port_alone, udp_payload_with_ip_print<isakmp_rfc3948_print>},
    {port_side::either, 7500, 7500, port_alone, udp_payload_with_ip_print<isakmp_print>},
    {port_side::either, 8500, 8500, port_alone, udp_payload_with_ip_print<isakmp_print>},
    {port_side::either, 1701, 1701, port_alone, udp_payload_print<l2tp_print>},
    {port_side::destination, 3456, 3456, port_alone, udp_payload_print<vat_print>},
    {port_side::either, 2103, 2104, port_alone, udp_payload_print<zephyr_print>},
    {port_side::either, 7000, 7009, port_alone, afs_print},
    {port_side::either, 5359, 5359, port_alone, udp_payload_print<ahcp_print>},
    {port_side::either, 6696, 6697, port_alone, udp_payload_print<babel_print>},
    {port_side::either, 8231, 8231, port_alone, udp_payload_print<hncp_print>},
    {port_side::destination, 4567, 4567, port_alone, udp_payload_print<wb_print>},
    {port_side::either, 1645, 1645, port_alone, udp_payload_print<radius_print>},
    {port_side::either, 1812, 1812, port_alone, udp_payload_print<radius_print>},
    {port_side::either, 1646, 1646, port_alone, udp_payload_print<radius_print>},
    {port_side::either, 1813, 1813, port_alone, udp_payload_print<radius_print>},
    {port_side::either, 1700, 1700, port_alone, udp_payload_print<radius_print>},
    {port_side::either, 3799, 3799, port_alone, udp_payload_print<radius_print>},
    {port_side::destination, 1985, 1985, port_alone, udp_payload_print<hsrp_print>},
    {port_side::either, 3503, 3503, port_alone, udp_payload_print<lspping_print>},
    {port_side::destination, 3784, 3784, port_alone, bfd_port_print},
    {port_side::destination, 4784, 4784, port_alone, bfd_port_print},
    {port_side::destination, 6784, 6784, port_alone, bfd_port_print},
    {port_side::destination, 3785, 3785, port_alone, bfd_port_print},
    {port_side::either, 1589, 1589, port_alone, udp_payload_print<vqp_print>},
    {port_side::either, 6343, 6343, port_alone, udp_payload_print<sflow_print>},
    {port_side::destination, 12223, 12223, port_alone, lwapp_control_to_ap_print},
    {port_side::source, 12223, 12223, port_alone, lwapp_control_from_ap_print},
    {port_side::either, 12222, 12222, port_alone, udp_payload_print<lwapp_data_print>},
    {port_side::either, 5060, 5060, port_alone, udp_payload_print<sip_print>},
    {port_side::either, 8472, 8472, port_alone, udp_payload_print<otv_print>},
    {port_side::either, 4789, 4789, port_alone, udp_payload_print<vxlan_print>},
    {port_side::destination, 6081, 6081, port_alone, udp_payload_print<geneve_print>},
    {port_side::either, 4342, 4342, port_alone, udp_payload_print<lisp_print>},
    {port_side::either, 4790, 4790, port_alone, udp_payload_print<vxlan_gpe_print>},
    {port_side::either, 17754, 17754, port_alone, udp_payload_print<zep_print>},
    {port_side::either, 6635, 6635, port_alone, udp_payload_print<mpls_print>},
    {port_side::either, 200, 327, is_kip, kip_print},
    {port_side::either, 768, 895, is_kip, kip_print},
    {port_side::either, 16512, 16639, is_kip, kip_print},
    {port_side::either, 30490, 30490, port_alone, udp_payload_print<someip_print>},
    {port_side::source, 49152, 49152, port_alone, udp_payload_print<bcm_li_print>},
};

constexpr port_set row_ports = [] {
    port_set ports{};
    for (const udp_port_row& row : port_rows)
        ports.add(row.low, row.high);
    return ports;
}();

// An RPC message: its transaction id, then its direction (0 a call, 1 a reply).
bool rpc_direction_is(dissect_context* ctx, const udp_datagram& d, uint32_t direction)
{
    return d.payload.available(ctx, 8) && load_be_u32(d.payload.p + 4) == direction;
}

void nfs_call_print(dissect_context* ctx, const udp_datagram& d)
{
    char text[32];
    print_composed(ctx, text,
                   text_builder(text).literal("NFS request xid ").decimal(load_be_u32(d.payload.p)).character(' '));
    nfs_request_print(ctx, d.payload, *d.ip);
}

void nfs_reply_row_print(dissect_context* ctx, const udp_datagram& d)
{
    char text[32];
    print_composed(ctx, text,
                   text_builder(text).literal("NFS reply xid ").decimal(load_be_u32(d.payload.p)).character(' '));
    nfs_reply_print(ctx, d.payload, *d.ip);
}

constexpr udp_port_row rpc_rows[] = {
    {port_side::destination, nfs_port, nfs_port,
     [](dissect_context* ctx, const udp_datagram& d) { return rpc_direction_is(ctx, d, 0); }, nfs_call_print},
    {port_side::source, nfs_port, nfs_port,
     [](dissect_context* ctx, const udp_datagram& d) { return rpc_direction_is(ctx, d, 1); }, nfs_reply_row_print},
};

void sunrpc_or_nfs_reply_print(dissect_context* ctx, const udp_datagram& d)
{
    // The direction word must lie within the datagram.
    pdu_span message = d.payload;
    uint32_t direction = 0;
    if (!message.skip(4) || !message.read_be_u32(ctx, &direction)) {
        print_invalid_marker(ctx);
        return;
    }
    if (direction == 0)
        sunrpc_print(ctx, d.payload, *d.ip);
    else
        nfs_reply_with_addresses_print(ctx, d.payload, *d.ip);
}

// carp, zmtp1 and resp are not UDP payloads: they have no row, and print
// nothing at all.
constexpr udp_packet_type_row packet_type_rows[] = {
    {PT_VAT, true, udp_payload_print<vat_print>},
    {PT_WB, true, udp_payload_print<wb_print>},
    {PT_RPC, false, sunrpc_or_nfs_reply_print},
    {PT_RTP, true, udp_payload_print<rtp_print>},
    {PT_RTCP, true, udp_payload_print<rtcp_print>},
    {PT_SNMP, true, udp_payload_print<snmp_print>},
    {PT_CNFP, true, udp_payload_print<cnfp_print>},
    {PT_TFTP, true, udp_payload_print<tftp_print>},
    {PT_AODV, true, payload_with_family_print<aodv_print>},
    {PT_RADIUS, true, udp_payload_print<radius_print>},
    {PT_VXLAN, true, udp_payload_print<vxlan_print>},
    {PT_PGM, true, udp_payload_with_ip_print<pgm_print>},
    {PT_PGM_ZMTP1, true, udp_payload_with_ip_print<pgm_print>},
    {PT_LMP, true, udp_payload_print<lmp_print>},
    {PT_PTP, true, udp_payload_print<ptp_print>},
    {PT_SOMEIP, true, udp_payload_print<someip_print>},
    {PT_DOMAIN, true, dns_print},
};

} // namespace

const std::span<const udp_port_row> udp_port_rows{port_rows};
constinit const port_set udp_row_ports = row_ports;
const std::span<const udp_port_row> udp_rpc_rows{rpc_rows};
const std::span<const udp_packet_type_row> udp_packet_type_rows{packet_type_rows};
