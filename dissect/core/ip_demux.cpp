// The IP next-protocol demultiplexer shared by IPv4 and IPv6: the walk over
// ip_proto_rows, with the AH headers it steps over itself.
#include "dissect/core/ip_demux.h"
#include "dissect/core/addresses.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/tables.h"

namespace
{

void print_unknown_protocol(dissect_context* ctx, uint8_t protocol, uint32_t length)
{
    const char* short_name = ip_proto_short_name(protocol);
    if (!ctx->options.no_name_lookup && short_name != nullptr)
        ctx->print(ctx, " %s", short_name);
    else
        ctx->print(ctx, " ip-proto-%u", protocol);
    ctx->print(ctx, " %u", length);
}

void demultiplex(dissect_context* ctx, pdu_span payload, uint8_t protocol, const ip_carrier& ip)
{
    for (;;) {
        const ip_proto_row* found = nullptr;
        for (const ip_proto_row& row : ip_proto_rows) {
            if (row.protocol == protocol) {
                found = &row;
                break;
            }
        }
        if (found == nullptr) {
            print_unknown_protocol(ctx, protocol, payload.left);
            return;
        }
        if (found->step == nullptr) {
            found->print(ctx, payload, ip);
            return;
        }
        if (!found->step(ctx, &payload, &protocol))
            return;
    }
}

// A first fragment holds only the start of what it carries, the headers
// stepped over included; its datagram's length field bounds the rest.
__attribute__((noinline)) void first_fragment_print(dissect_context* ctx, pdu_span payload, uint8_t protocol,
                                                    const ip_carrier& ip)
{
    // IPv6's length field counts only what follows its fixed header.
    const uint32_t most = UINT16_MAX + (ip.ipv6() ? 40 : 0);
    const uintptr_t furthest = ip.header == nullptr ? no_declared_end : reinterpret_cast<uintptr_t>(ip.header) + most;
    const auto print = [&](pdu_span held) { demultiplex(ctx, held, protocol, ip); };
    const carrier_claim claim{ip.ipv6() ? carrier_kind::ipv6_first_fragment : carrier_kind::ipv4_first_fragment,
                              ip.header, ip.header};
    print_partial(ctx, claim, payload, print, furthest);
}

} // namespace

void print_addresses_without_ports(dissect_context* ctx, const ip_carrier& ip, uint8_t protocol)
{
    const bool udp = protocol == ip_protocol_udp;
    if (udp && ip.header_protocol != protocol)
        return;
    const char* source = ip.ipv6() ? ip6addr_string(ctx, ip.source) : ipaddr_string(ctx, ip.source);
    const char* destination = ip.ipv6() ? ip6addr_string(ctx, ip.destination) : ipaddr_string(ctx, ip.destination);
    ctx->print(ctx, udp ? "%s > %s: " : "%s > %s:", source, destination);
}

void print_wrong_ip_version(dissect_context* ctx, uint8_t protocol, uint32_t required_version)
{
    ctx->print(ctx, "[%s requires IPv%u]", value_name_string(ip_proto_names, "unknown", protocol), required_version);
    print_invalid_marker(ctx);
}

void ip_next_proto_print(dissect_context* ctx, pdu_span payload, uint8_t protocol, const ip_carrier& ip)
{
    if (ip.fragmented) [[unlikely]]
        first_fragment_print(ctx, payload, protocol, ip);
    else
        demultiplex(ctx, payload, protocol, ip);
}
