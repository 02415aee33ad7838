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
    {0x42, print_pdu<stp_print>},
    {0x06, print_pdu<ip_print>},
    {0xe0, print_ipx_802_2},
    {0xfe, print_pdu<isoclns_print>},
};

constexpr cisco_pid_row cisco_pids[] = {
    {0x2000, print_pdu<cdp_print>}, {0x2004, print_pdu<dtp_print>}, {0x0111, print_pdu<udld_print>},
    {0x2003, print_pdu<vtp_print>}, {0x010b, print_pdu<stp_print>}, {0x010c, print_pdu<stp_print>},
};

void print_bridged_ether(dissect_context* ctx, pdu_span frame)
{
    ether_print(ctx, frame, nullptr, nullptr);
}

constexpr bridged_row bridged[] = {
    {1, true, 0, print_bridged_ether},         {7, true, 0, print_bridged_ether},
    {3, true, 0, print_pdu<token_ring_print>}, {9, true, 0, print_pdu<token_ring_print>},
    {4, true, 1, print_pdu<fddi_print>},       {10, true, 1, print_pdu<fddi_print>},
    {14, false, 0, print_pdu<stp_print>},
};

} // namespace

const std::span<const sap_row> sap_rows{saps};
const std::span<const cisco_pid_row> cisco_pid_rows{cisco_pids};
const std::span<const bridged_row> bridged_rows{bridged};
const llc_payload_printer novell_raw_print = print_pdu<ipx_print>;
