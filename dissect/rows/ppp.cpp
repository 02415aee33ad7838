// The protocols PPP carries, by PPP protocol number.
#include "dissect/lower/ppp.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/nlpid.h"
#include "dissect/core/span.h"
#include "dissect/lower/ipx.h"
#include "dissect/lower/mpls.h"

namespace
{

// 0x2f is VJ uncompressed TCP/IP.
constexpr ppp_protocol_row rows[] = {
    {0x0800, print_pdu<ip_print>},  {0x2f, print_pdu<ip_print>},      {0x21, print_pdu<ip_print>},
    {0x86dd, print_pdu<ip6_print>}, {0x57, print_pdu<ip6_print>},     {0x8137, print_pdu<ipx_print>},
    {0x2b, print_pdu<ipx_print>},   {0x23, print_pdu<isoclns_print>}, {0x281, print_pdu<mpls_print>},
    {0x283, print_pdu<mpls_print>},
};

} // namespace

const std::span<const ppp_protocol_row> ppp_protocol_rows{rows};
