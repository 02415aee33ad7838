// The protocols PPP carries, by PPP protocol number.
#include "dissect/lower/ppp.h"
#include "dissect/core/ether.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/nlpid.h"
#include "dissect/core/span.h"
#include "dissect/lower/ipx.h"
#include "dissect/lower/mpls.h"

namespace
{

// The ethertypes of IPv4, IPv6 and IPX are taken for their protocols too.
constexpr ppp_protocol_row rows[] = {
    {ethertype_ipv4, print_pdu<ip_print>},
    {ppp_protocol_vj_uncompressed, print_pdu<ip_print>},
    {ppp_protocol_ip, print_pdu<ip_print>},
    {ethertype_ipv6, print_pdu<ip6_print>},
    {ppp_protocol_ipv6, print_pdu<ip6_print>},
    {ethertype_ipx, print_pdu<ipx_print>},
    {ppp_protocol_ipx, print_pdu<ipx_print>},
    {ppp_protocol_osi, print_pdu<isoclns_print>},
    {ppp_protocol_mpls_unicast, print_pdu<mpls_print>},
    {ppp_protocol_mpls_multicast, print_pdu<mpls_print>},
};

} // namespace

const std::span<const ppp_protocol_row> ppp_protocol_rows{rows};
