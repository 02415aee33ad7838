// The LLC/SNAP rows: the protocols behind a SAP, behind Cisco's SNAP PIDs,
// and the frames bridged behind the 802.1 OUI.
#include "dissect/core/llc.h"
#include "dissect/control/cdp.h"
#include "dissect/control/dtp.h"
#include "dissect/control/stp.h"
#include "dissect/control/udld.h"
#include "dissect/control/vtp.h"
#include "dissect/core/ether.h"
#include "dissect/core/ip.h"
#include "dissect/core/nlpid.h"
#include "dissect/core/span.h"
#include "dissect/lower/fddi.h"
#include "dissect/lower/ipx.h"
#include "dissect/lower/token_ring.h"

namespace
{

void print_ipx_802_2(dissect_context* ctx, pdu_span payload)
{
    if (ctx->options.print_link_header)
        ctx->print(ctx, "IPX 802.2: ");
    ipx_print(ctx, payload);
}

constexpr sap_row saps[] = {
    {llc_sap_stp, print_pdu<stp_print>},
    {llc_sap_ip, print_pdu<ip_print>},
    {llc_sap_ipx, print_ipx_802_2},
    {llc_sap_osi, print_pdu<isoclns_print>},
};

constexpr cisco_pid_row cisco_pids[] = {
    {cisco_pid_cdp, print_pdu<cdp_print>},   {cisco_pid_dtp, print_pdu<dtp_print>},
    {cisco_pid_udld, print_pdu<udld_print>}, {cisco_pid_vtp, print_pdu<vtp_print>},
    {cisco_pid_pvst, print_pdu<stp_print>},  {cisco_pid_vlan_bridge, print_pdu<stp_print>},
};

void print_bridged_ether(dissect_context* ctx, pdu_span frame)
{
    ether_print(ctx, frame, nullptr, nullptr);
}

constexpr bridged_row bridged[] = {
    {bridged_pid_ethernet_fcs, true, 0, print_bridged_ether},
    {bridged_pid_ethernet, true, 0, print_bridged_ether},
    {bridged_pid_token_ring_fcs, true, 0, print_pdu<token_ring_print>},
    {bridged_pid_token_ring, true, 0, print_pdu<token_ring_print>},
    {bridged_pid_fddi_fcs, true, 1, print_pdu<fddi_print>},
    {bridged_pid_fddi, true, 1, print_pdu<fddi_print>},
    {bridged_pid_bpdu, false, 0, print_pdu<stp_print>},
};

} // namespace

const std::span<const sap_row> sap_rows{saps};
const std::span<const cisco_pid_row> cisco_pid_rows{cisco_pids};
const std::span<const bridged_row> bridged_rows{bridged};
const llc_payload_printer novell_raw_print = print_pdu<ipx_print>;
