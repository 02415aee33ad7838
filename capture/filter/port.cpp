// 'port' and 'portrange' over IPv4 and IPv6.
#include "capture/filter/compiler.h"
#include "capture/registries/ethertypes.h"

#include <algorithm>
#include <netinet/in.h>

namespace
{

constexpr uint32_t SOURCE_PORT = 0;
constexpr uint32_t DESTINATION_PORT = 2;

constexpr const char* port_direction_errors[] = {
    "'addr1' and 'address1' are not valid qualifiers for ports",
    "'addr2' and 'address2' are not valid qualifiers for ports",
    "'addr3' and 'address3' are not valid qualifiers for ports",
    "'addr4' and 'address4' are not valid qualifiers for ports",
    "'ra' is not a valid qualifier for ports",
    "'ta' is not a valid qualifier for ports",
};

constexpr const char* port_range_direction_errors[] = {
    "'addr1' and 'address1' are not valid qualifiers for port ranges",
    "'addr2' and 'address2' are not valid qualifiers for port ranges",
    "'addr3' and 'address3' are not valid qualifiers for port ranges",
    "'addr4' and 'address4' are not valid qualifiers for port ranges",
    "'ra' is not a valid qualifier for port ranges",
    "'ta' is not a valid qualifier for port ranges",
};

// One port, or a range of them, in one field of the transport header.
struct port_match {
    uint32_t first;
    uint32_t last;
    bool is_range;
};

// Where the transport header is found and which protocol field leads to it.
struct ip_version {
    int transport_anchor;
    uint32_t next_header_offset;
    uint32_t ethertype;
    bool checks_fragments;
};

constexpr ip_version ipv4_version = {ANCHOR_IPV4_TRANSPORT, 9, ethertype_ipv4, true};
// The transport header is taken to follow the fixed 40-byte header.
constexpr ip_version ipv6_version = {ANCHOR_IPV6_TRANSPORT, 6, ethertype_ipv6, false};

cg_block* port_field_test(compiler_state* state, const ip_version& ip, uint32_t field, const port_match& ports)
{
    if (!ports.is_range)
        return gen_compare_eq(state, ip.transport_anchor, field, BPF_H, ports.first);
    uint32_t low = std::min(ports.first, ports.last);
    uint32_t high = std::max(ports.first, ports.last);
    return all_of({
        gen_compare_ge(state, ip.transport_anchor, field, BPF_H, low),
        gen_compare_le(state, ip.transport_anchor, field, BPF_H, high),
    });
}

cg_block* port_direction_test(compiler_state* state, const ip_version& ip, const port_match& ports, int direction)
{
    switch (direction) {
    case DIR_SRC:
        return port_field_test(state, ip, SOURCE_PORT, ports);
    case DIR_DST:
        return port_field_test(state, ip, DESTINATION_PORT, ports);
    case DIR_DEFAULT:
    case DIR_SRC_OR_DST:
        return any_of(
            {port_field_test(state, ip, SOURCE_PORT, ports), port_field_test(state, ip, DESTINATION_PORT, ports)});
    case DIR_SRC_AND_DST:
        return all_of(
            {port_field_test(state, ip, SOURCE_PORT, ports), port_field_test(state, ip, DESTINATION_PORT, ports)});
    default: {
        const char* const* errors = ports.is_range ? port_range_direction_errors : port_direction_errors;
        cg_raise_error(state, "%s", errors[direction - DIR_ADDR1]);
    }
    }
}

// One transport protocol: its number, then (IPv4) not a later fragment, then the ports.
cg_block* port_protocol_test(compiler_state* state, const ip_version& ip, const port_match& ports, uint32_t transport,
                             int direction)
{
    cg_block* b = gen_compare_eq(state, ANCHOR_NETWORK, ip.next_header_offset, BPF_B, transport);
    if (ip.checks_fragments)
        b = all_of({b, gen_first_fragment_test(state)});
    return all_of({b, port_direction_test(state, ip, ports, direction)});
}

cg_block* port_test(compiler_state* state, const ip_version& ip, const port_match& ports, int transport, int direction)
{
    cg_block* version = gen_link_type_test(state, ip.ethertype);
    cg_block* b;
    switch (transport) {
    case IPPROTO_TCP:
    case IPPROTO_UDP:
    case IPPROTO_SCTP:
        b = port_protocol_test(state, ip, ports, static_cast<uint32_t>(transport), direction);
        break;
    default:
        // Built as TCP or UDP, then SCTP put in front.
        b = any_of({port_protocol_test(state, ip, ports, IPPROTO_TCP, direction),
                    port_protocol_test(state, ip, ports, IPPROTO_UDP, direction)});
        gen_disjoin(port_protocol_test(state, ip, ports, IPPROTO_SCTP, direction), b);
        break;
    }
    return all_of({version, b});
}

} // namespace

cg_block* gen_first_fragment_test(compiler_state* state)
{
    cg_block* b = gen_compare(state, ANCHOR_NETWORK, 6, BPF_H, 0xffffffff, BPF_JSET, 0, 0x1fff);
    gen_negate(b);
    return b;
}

cg_block* gen_ipv4_port_test(compiler_state* state, uint32_t port, int transport, int direction)
{
    return port_test(state, ipv4_version, {port, port, false}, transport, direction);
}

cg_block* gen_ipv6_port_test(compiler_state* state, uint32_t port, int transport, int direction)
{
    return port_test(state, ipv6_version, {port, port, false}, transport, direction);
}

cg_block* gen_ipv4_port_range_test(compiler_state* state, uint32_t first, uint32_t last, int transport, int direction)
{
    return port_test(state, ipv4_version, {first, last, true}, transport, direction);
}

cg_block* gen_ipv6_port_range_test(compiler_state* state, uint32_t first, uint32_t last, int transport, int direction)
{
    return port_test(state, ipv6_version, {first, last, true}, transport, direction);
}
