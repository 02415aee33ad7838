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
    {0x42, llc_payload_print<stp_print>},
    {0x06, llc_payload_print<ip_print>},
    {0xe0, print_ipx_802_2},
    {0xfe, llc_payload_print<isoclns_print>},
};

constexpr cisco_pid_row cisco_pids[] = {
    {0x2000, llc_payload_print<cdp_print>},  {0x2004, llc_payload_print<dtp_print>},
    {0x0111, llc_payload_print<udld_print>}, {0x2003, llc_payload_print<vtp_print>},
    {0x010b, llc_payload_print<stp_print>},  {0x010c, llc_payload_print<stp_print>},
};

void print_bridged_ether(dissect_context* ctx, pdu_span frame)
{
    ether_print(ctx, frame, nullptr, nullptr);
}

template <auto print> void print_bridged_frame(dissect_context* ctx, pdu_span frame)
{
    print(ctx, frame);
}

constexpr bridged_row bridged[] = {
    {1, true, 0, print_bridged_ether},
    {7, true, 0, print_bridged_ether},
    {3, true, 0, print_bridged_frame<token_ring_print>},
    {9, true, 0, print_bridged_frame<token_ring_print>},
    {4, true, 1, print_bridged_frame<fddi_print>},
    {10, true, 1, print_bridged_frame<fddi_print>},
    {14, false, 0, llc_payload_print<stp_print>},
};

} // namespace

const std::span<const sap_row> sap_rows{saps};
const std::span<const cisco_pid_row> cisco_pid_rows{cisco_pids};
const std::span<const bridged_row> bridged_rows{bridged};
const llc_payload_printer novell_raw_print = llc_payload_print<ipx_print>;
