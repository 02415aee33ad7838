// UDP: length checks, checksum, and the hand-off of the payload by -T
// packet type or by the ordered port rows (udp_port_rows).
#include "dissect/core/udp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/checksum.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/pdu_ends.h"

namespace
{

constexpr uint32_t udp_header_length = 8;

bool port_row_matches(const udp_port_row& row, uint16_t source_port, uint16_t destination_port)
{
    auto in = [&](uint16_t port) { return port >= row.low && port <= row.high; };
    switch (row.side) {
    case port_side::either:
        return in(source_port) || in(destination_port);
    case port_side::source:
        return in(source_port);
    case port_side::destination:
        return in(destination_port);
    }
    return false;
}

// Answers whether a row took the payload.
bool port_rows_print(dissect_context* ctx, std::span<const udp_port_row> rows, const udp_datagram& d)
{
    for (const udp_port_row& row : rows) {
        if (!port_row_matches(row, d.source_port, d.destination_port))
            continue;
        if (row.accepts != nullptr && !row.accepts(ctx, d))
            continue;
        row.print(ctx, d);
        return true;
    }
    return false;
}

enum class rpc_rows_result : uint8_t { none, printed, undecided };

// The RPC rows, which tell a call from a reply by the message's direction
// word, its second. `undecided` when a row's port matched but the capture
// ends before that word: no other port's row may then take the payload, as
// it would call the cut RPC message malformed.
rpc_rows_result rpc_rows_print(dissect_context* ctx, const udp_datagram& d)
{
    constexpr uint32_t direction_end = 8;
    rpc_rows_result result = rpc_rows_result::none;
    for (const udp_port_row& row : udp_rpc_rows) {
        if (!port_row_matches(row, d.source_port, d.destination_port))
            continue;
        if (row.accepts == nullptr || row.accepts(ctx, d)) {
            row.print(ctx, d);
            return rpc_rows_result::printed;
        }
        if (d.payload.fits(direction_end) && !d.payload.available(ctx, direction_end))
            result = rpc_rows_result::undecided;
    }
    return result;
}

bool udp_port_print(dissect_context* ctx, const udp_datagram& d)
{
    if (!udp_row_ports.has(d.source_port) && !udp_row_ports.has(d.destination_port))
        return false;
    return port_rows_print(ctx, udp_port_rows, d);
}

void print_udp_endpoints(dissect_context* ctx, const udp_datagram& d)
{
    print_transport_endpoints<udpport_string>(ctx, *d.ip, ip_protocol_udp, d.source_port, d.destination_port);
}

void packet_type_print(dissect_context* ctx, const udp_datagram& d)
{
    for (const udp_packet_type_row& row : udp_packet_type_rows) {
        if (row.type != ctx->packet_type)
            continue;
        if (row.endpoints)
            print_udp_endpoints(ctx, d);
        row.print(ctx, d);
        return;
    }
}

void udp_checksum_print(dissect_context* ctx, const uint8_t* bp, const udp_datagram& d)
{
    uint16_t received = load_be_u16(bp + 6);
    uint16_t sum;
    const uint32_t covered = d.payload.left + udp_header_length;
    if (d.ip->ipv6()) {
        if (!d.payload.available(ctx, d.payload.left))
            return;
        sum = udp_checksum_ipv6(ctx, d.ip->header, bp, covered);
    } else {
        if (ctx->options.verbose < 2)
            return;
        if (received == 0) {
            ctx->print(ctx, "[no cksum] ");
            return;
        }
        if (!d.payload.available(ctx, d.payload.left))
            return;
        sum = udp_checksum_ipv4(ctx, d.ip->header, bp, covered);
    }
    if (sum != 0)
        ctx->print(ctx, "[bad udp cksum 0x%04x -> 0x%04x!] ", received, internet_checksum_expected(received, sum));
    else
        ctx->print(ctx, "[udp sum ok] ");
}

} // namespace

uint16_t udp_checksum_ipv4(dissect_context* ctx, const uint8_t* ip_header, const uint8_t* datagram, uint32_t covered)
{
    return ip_pseudo_checksum(ctx, ip_header, datagram, covered, covered, ip_protocol_udp);
}

uint16_t udp_checksum_ipv6(dissect_context* ctx, const uint8_t* ip6_header, const uint8_t* datagram, uint32_t covered)
{
    return ip6_pseudo_checksum(ctx, ip6_header, datagram, covered, covered, ip_protocol_udp);
}

void udp_print(dissect_context* ctx, pdu_span datagram, const ip_carrier& ip)
{
    ctx->protocol_name = "udp";
    const uint8_t* bp = datagram.p;

    // The ports are asked of the capture before the IP payload's length: a
    // payload too short for the header still prints them.
    if (!field_available(ctx, bp + 2, 2)) {
        print_addresses_without_ports(ctx, ip, ip_protocol_udp);
        print_cut_or_invalid(ctx, bp, 4);
        return;
    }
    udp_datagram d{{}, load_be_u16(bp), load_be_u16(bp + 2), &ip};

    if (!datagram.may_hold(udp_header_length)) {
        print_udp_endpoints(ctx, d);
        ctx->print(ctx, "truncated-udp %u", datagram.left);
        return;
    }
    if (!datagram.available(ctx, 6)) {
        print_udp_endpoints(ctx, d);
        datagram.print_stop(ctx, 6);
        return;
    }
    uint32_t udp_length = load_be_u16(bp + 4);
    if (udp_length == 0 && datagram.left > 65535) // a jumbogram
        udp_length = datagram.left;
    if (udp_length < udp_header_length) {
        print_udp_endpoints(ctx, d);
        ctx->print(ctx, "truncated-udplength %u", udp_length);
        return;
    }
    // The datagram's own length ends what it carries, within the IP payload
    // (a first fragment's payload only ends the bytes at hand). Mostly the
    // two ends are one; otherwise the datagram is printed again narrowed.
    if (end_address(bp, udp_length) < ctx->declared_end) [[unlikely]] {
        print_narrowed(ctx, bp, udp_length, [&] { udp_print(ctx, datagram, ip); });
        return;
    }
    if (!datagram.available(ctx, udp_header_length)) {
        print_udp_endpoints(ctx, d);
        datagram.print_stop(ctx, udp_header_length);
        return;
    }
    (void)datagram.skip(udp_header_length); // within it, as checked
    udp_length -= udp_header_length;
    // In a first fragment the datagram's own length is the only declared
    // end: the fragment's end is where the capture of it ends.
    const uint32_t length = datagram.left;
    d.payload = {datagram.p, udp_length < length || !datagram.ends_with_message() ? udp_length : length};
    note_span_event(span_event::cut, d.payload.p, 0, d.payload.left);

    if (ctx->packet_type != 0) {
        packet_type_print(ctx, d);
        return;
    }

    print_udp_endpoints(ctx, d);
    const rpc_rows_result rpc = ctx->options.quiet ? rpc_rows_result::none : rpc_rows_print(ctx, d);
    if (rpc == rpc_rows_result::printed)
        return;
    if (ctx->options.verbose && !ctx->options.no_checksum_verify && datagram.ends_with_message())
        udp_checksum_print(ctx, bp, d);
    if (!ctx->options.quiet && rpc != rpc_rows_result::undecided && udp_port_print(ctx, d))
        return;

    if (udp_length <= length || !datagram.ends_with_message()) {
        char text[24];
        print_composed(ctx, text, text_builder(text).literal("UDP, length ").decimal(udp_length));
    } else
        ctx->print(ctx, "UDP, bad length %u > %u", udp_length, length);
}
