// The protocols PPP carries, by PPP protocol number.
#include "dissect/lower/ppp.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/nlpid.h"
#include "dissect/lower/ipx.h"
#include "dissect/lower/mpls.h"

namespace
{

// 0x2f is VJ uncompressed TCP/IP.
constexpr ppp_protocol_row rows[] = {
    {0x0800, ppp_payload_print<ip_print>},  {0x2f, ppp_payload_print<ip_print>},
    {0x21, ppp_payload_print<ip_print>},    {0x86dd, ppp_payload_print<ip6_print>},
    {0x57, ppp_payload_print<ip6_print>},   {0x8137, ppp_payload_print<ipx_print>},
    {0x2b, ppp_payload_print<ipx_print>},   {0x23, ppp_payload_print<isoclns_print>},
    {0x281, ppp_payload_print<mpls_print>}, {0x283, ppp_payload_print<mpls_print>},
};

} // namespace

const std::span<const ppp_protocol_row> ppp_protocol_rows{rows};
