// The protocols PPP carries, by PPP protocol number.
#include "dissect/lower/ppp.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/nlpid.h"
#include "dissect/lower/ipx.h"
#include "dissect/lower/mpls.h"

namespace
{

template <auto print> void payload_print(dissect_context* ctx, pdu_span payload)
{
    print(ctx, payload.p, payload.left);
}

constexpr ppp_protocol_row rows[] = {
    {0x0800, payload_print<ip_print>},  {0x2f, payload_print<ip_print>}, // VJ uncompressed TCP/IP
    {0x21, payload_print<ip_print>},    {0x86dd, payload_print<ip6_print>}, {0x57, payload_print<ip6_print>},
    {0x8137, payload_print<ipx_print>}, {0x2b, payload_print<ipx_print>},   {0x23, payload_print<isoclns_print>},
    {0x281, payload_print<mpls_print>}, {0x283, payload_print<mpls_print>},
};

} // namespace

const std::span<const ppp_protocol_row> ppp_protocol_rows{rows};
