// The ethertype rows, and the printers of the headers the Ethernet frame walk
// steps over itself.
#include "dissect/app/aoe.h"
#include "dissect/app/ptp.h"
#include "dissect/control/cfm.h"
#include "dissect/control/lldp.h"
#include "dissect/control/rtl.h"
#include "dissect/control/slow.h"
#include "dissect/core/arp.h"
#include "dissect/core/ether.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/nlpid.h"
#include "dissect/core/span.h"
#include "dissect/lower/arista.h"
#include "dissect/lower/atalk.h"
#include "dissect/lower/calm_fast.h"
#include "dissect/lower/decnet.h"
#include "dissect/lower/eap.h"
#include "dissect/lower/geonet.h"
#include "dissect/lower/ipx.h"
#include "dissect/lower/loopback.h"
#include "dissect/lower/macsec.h"
#include "dissect/lower/mpcp.h"
#include "dissect/lower/mpls.h"
#include "dissect/lower/msnlb.h"
#include "dissect/lower/nsh.h"
#include "dissect/lower/ppp.h"
#include "dissect/lower/pppoe.h"
#include "dissect/lower/tipc.h"

namespace
{

void print_osi_payload(dissect_context* ctx, const ether_payload& e)
{
    // The byte after the ethertype is padding before the NLPID.
    pdu_span pdu = e.payload;
    if (pdu.take_available(ctx, 1) == nullptr) {
        ctx->protocol_name = "isoclns";
        pdu.print_stop(ctx, 1);
        return;
    }
    isoclns_print(ctx, pdu);
}

void print_ppp_payload(dissect_context* ctx, const ether_payload& e)
{
    if (e.payload.left == 0)
        return;
    ctx->print(ctx, ": ");
    ppp_print(ctx, e.payload);
}

void print_appletalk_payload(dissect_context* ctx, const ether_payload& e)
{
    if (ctx->options.verbose)
        ctx->print(ctx, "et1 ");
    atalk_print(ctx, e.payload);
}

void print_ipx_payload(dissect_context* ctx, const ether_payload& e)
{
    ctx->print(ctx, "(NOV-ETHII) ");
    ipx_print(ctx, e.payload);
}

// The payload and the frame's source address.
template <auto print> void sourced_print(dissect_context* ctx, const ether_payload& e)
{
    print_pdu<print>(ctx, e.payload, e.source);
}

void print_rtl_payload(dissect_context* ctx, const ether_payload& e)
{
    rtl_print(ctx, e.payload, e.source, e.destination);
}

constexpr ethertype_row rows[] = {
    {ethertype_ipv4, ether_payload_print<ip_print>},
    {ethertype_ipv6, ether_payload_print<ip6_print>},
    {ethertype_arp, ether_payload_print<arp_print>},
    {ethertype_rarp, ether_payload_print<arp_print>},
    {ethertype_decnet, ether_payload_print<decnet_print>},
    {ethertype_appletalk, print_appletalk_payload},
    {ethertype_aarp, ether_payload_print<aarp_print>},
    {ethertype_ipx, print_ipx_payload},
    {ethertype_osi, print_osi_payload},
    {ethertype_pppoe_discovery_3com, ether_payload_print<pppoe_print>},
    {ethertype_pppoe_session_3com, ether_payload_print<pppoe_print>},
    {ethertype_pppoe_discovery, ether_payload_print<pppoe_print>},
    {ethertype_pppoe_session, ether_payload_print<pppoe_print>},
    {ethertype_mpcp, ether_payload_print<mpcp_print>},
    {ethertype_slow, ether_payload_print<slow_print>},
    {ethertype_ppp, print_ppp_payload},
    {ethertype_mpls_unicast, ether_payload_print<mpls_print>},
    {ethertype_mpls_multicast, ether_payload_print<mpls_print>},
    {ethertype_msnlb, ether_payload_print<msnlb_print>},
    {ethertype_eapol, ether_payload_print<eapol_print>},
    {ethertype_rtl, print_rtl_payload},
    {ethertype_aoe, ether_payload_print<aoe_print>},
    {ethertype_tipc, ether_payload_print<tipc_print>},
    {ethertype_lldp, ether_payload_print<lldp_print>},
    {ethertype_ptp, ether_payload_print<ptp_print>},
    {ethertype_cfm, ether_payload_print<cfm_print>},
    {ethertype_cfm_old, ether_payload_print<cfm_print>},
    {ethertype_geonet, sourced_print<geonet_print>},
    {ethertype_geonet_old, sourced_print<geonet_print>},
    {ethertype_calm_fast, sourced_print<calm_fast_print>},
    {ethertype_nsh, ether_payload_print<nsh_print>},
    {ethertype_loopback, ether_payload_print<loopback_print>},
};

} // namespace

const std::span<const ethertype_row> ethertype_rows{rows};

const ether_inner_header_printers ether_inner_headers{
    .macsec = macsec_print,
    .arista = arista_print,
};
