// IPv6 (RFC 8200): the fixed header, the extension-header walk with
// jumbograms (RFC 2675), and the pseudo-header checksum.
#include "dissect/core/ip6.h"
#include "dissect/core/addresses.h"
#include "dissect/core/checksum.h"
#include "dissect/core/ip6_ext_internal.h"
#include "dissect/core/ip_demux.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/tables.h"

#include <cinttypes>

namespace
{

constexpr uint32_t ip6_header_length = 40;

bool prints_own_addresses(uint8_t nh)
{
    return nh == ip_protocol_tcp || nh == ip_protocol_udp || nh == ip_protocol_dccp || nh == ip_protocol_sctp;
}

bool is_option_or_mobility_header(uint8_t nh)
{
    return nh == ip_protocol_hop_options || nh == ip_protocol_destination_options || nh == ip_protocol_mobility_draft ||
           nh == ip_protocol_mobility;
}

uint32_t clamp_u32(uint64_t v)
{
    return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

struct ip6_walk {
    const uint8_t* header; // the fixed header
    uint32_t caller_length;
    uint64_t datagram_length;
    uint32_t payload_length; // replaced by a valid Jumbo Payload length
    bool extension_seen = false;
    bool hop_by_hop_seen = false;
    bool jumbo_seen = false;
    bool first_fragment_seen = false; // what follows lies partly in other packets
    // The end in force before the datagram's own length cut it: a Jumbo
    // Payload length may reach up to it.
    pdu_ends outer{};
};

void print_invalid_text(dissect_context* ctx, const char* text)
{
    ctx->print(ctx, "%s", text);
    print_invalid_marker(ctx);
}

// The upper-layer PDU at the start of the walk's rest.
[[gnu::always_inline]] inline void print_upper_layer(dissect_context* ctx, ip6_walk& w, pdu_span rest, uint8_t nh)
{
    const auto total = static_cast<uint64_t>(rest.p - w.header);
    if (w.jumbo_seen) {
        w.datagram_length = uint64_t{w.payload_length} + ip6_header_length;
        // A Jumbo Payload length that ends inside the extension headers.
        if (w.datagram_length < total) {
            print_invalid_marker(ctx);
            return;
        }
        if (w.datagram_length > w.caller_length) {
            ctx->print(ctx, "[header+payload length %" PRIu64 " > length %u]", w.datagram_length, w.caller_length);
            print_invalid_marker(ctx);
            ctx->print(ctx, " ");
        }
        set_declared_end_within(ctx, w.header, clamp_u32(w.datagram_length), w.outer);
        rest.left = clamp_u32(w.datagram_length - total);
    } else if (w.payload_length == 0) {
        // Extension headers in a datagram whose length leaves no room for them.
        if (w.extension_seen) {
            print_invalid_marker(ctx);
            return;
        }
        set_declared_end_within(ctx, w.header, ip6_header_length, w.outer);
        rest.left = 0;
    }
    // The fixed header is declared and captured whole.
    const ip_carrier carrier{w.header, w.header + 8, w.header + 24, 6, w.header[7], w.header[6], w.first_fragment_seen};
    ip_next_proto_print(ctx, rest, nh, carrier);
}

const ip6_header_row* header_row_for(uint8_t nh)
{
    for (const ip6_header_row& row : ip6_header_rows)
        if (row.next_header == nh)
            return &row;
    return nullptr;
}

void walk_headers_behind_fragment(dissect_context* ctx, ip6_walk& w, pdu_span rest, uint8_t nh);

// The headers not yet walked, `advance` bytes into `rest`; behind a first
// fragment's Fragment header, the rest of a walk that passed one. Inline in
// the datagram's printer, as most datagrams have no fragment header.
template <bool behind_fragment>
[[gnu::always_inline]] inline void walk_headers(dissect_context* ctx, ip6_walk& w, pdu_span rest, uint8_t nh,
                                                int advance, uint8_t previous_nh)
{
    // Each header asks the capture for itself; one that returns has read its
    // first byte, and its size is at least 8.
    for (;;) {
        // A header that runs past the datagram's length.
        if (!rest.skip(static_cast<uint32_t>(advance))) {
            print_invalid_marker(ctx);
            return;
        }
        const uint8_t* cp = rest.p;

        if (cp == w.header + ip6_header_length && !prints_own_addresses(nh)) {
            const char* source = ip6addr_string(ctx, w.header + 8);
            const char* destination = ip6addr_string(ctx, w.header + 24);
            print_endpoints(ctx, source, nullptr, destination, nullptr);
        }

        switch (nh) {
        case ip_protocol_hop_options:
            if (w.hop_by_hop_seen) {
                print_invalid_text(ctx, "[The Hop-by-Hop Options header was already found]");
                return;
            }
            if (previous_nh != 255) {
                print_invalid_text(ctx, "[The Hop-by-Hop Options header don't follow the IPv6 header]");
                return;
            }
            advance = hbhopt_print(ctx, rest, &w.jumbo_seen, &w.payload_length);
            if (w.payload_length == 0 && !w.jumbo_seen) {
                print_invalid_text(ctx, "[No valid Jumbo Payload Hop-by-Hop option found]");
                return;
            }
            if (advance < 0)
                return;
            w.extension_seen = true;
            w.hop_by_hop_seen = true;
            nh = cp[0];
            break;
        case ip_protocol_destination_options:
            advance = dstopt_print(ctx, rest);
            if (advance < 0)
                return;
            w.extension_seen = true;
            nh = cp[0];
            break;
        case ip_protocol_fragment:
            // Its length after it is the fixed header's, whatever bounds the walk.
            advance =
                frag6_print(ctx, rest, int64_t{load_be_u16(w.header + 4)} + ip6_header_length - (cp - w.header) - 8);
            // A later fragment: its payload cannot be decoded on its own.
            if (advance < 0)
                return;
            w.extension_seen = true;
            nh = cp[0];
            // Offset 0 with no more to come is the whole datagram (an atomic
            // fragment): nothing of it lies in another packet. The offset
            // word was read, so its M flag is captured.
            if (behind_fragment || w.first_fragment_seen || (cp[3] & 1) == 0)
                break;
            if constexpr (!behind_fragment) {
                w.first_fragment_seen = true;
                // A first fragment holds only the start of what follows its
                // header, the extension headers after it included.
                // One that runs past the datagram's length has said so.
                if (!rest.skip(static_cast<uint32_t>(advance)))
                    return;
                // So must every declared end hold the header itself: past the
                // frame's wire length no other packet holds the rest.
                if (!within_declared_end(ctx, cp, static_cast<uint64_t>(advance)))
                    malformed_unwind(ctx);
                ctx->protocol_name = "ip6";
                print_partial(ctx, {carrier_kind::ipv6_first_fragment, w.header, cp}, rest,
                              [&](pdu_span held) { walk_headers_behind_fragment(ctx, w, held, nh); });
                return;
            }
            break;
        case ip_protocol_routing:
            advance = rt6_print(ctx, rest);
            if (advance < 0)
                return;
            w.extension_seen = true;
            nh = cp[0];
            break;
        default:
            if (const ip6_header_row* row = header_row_for(nh)) {
                // Its next-header byte must be captured, though nothing follows it.
                if (row->print(ctx, rest) >= 0)
                    fetch_u8(ctx, cp);
                return;
            }
            print_upper_layer(ctx, w, rest, nh);
            return;
        }
        previous_nh = nh;
        ctx->protocol_name = "ip6";
    }
}

[[gnu::noinline]] void walk_headers_behind_fragment(dissect_context* ctx, ip6_walk& w, pdu_span rest, uint8_t nh)
{
    walk_headers<true>(ctx, w, rest, nh, 0, nh);
}

void ip6_print_body(dissect_context* ctx, pdu_span datagram)
{
    ctx->protocol_name = "ip6";
    if (!ctx->options.print_link_header)
        print_literal(ctx, "IP6 ");
    const uint8_t* p = datagram.p;
    const uint32_t length = datagram.left;
    if (!datagram.may_hold(ip6_header_length)) {
        ctx->print(ctx, " [%s %u %s %zu]", "length", length, "<", size_t{ip6_header_length});
        print_invalid_marker(ctx);
        return;
    }
    const uint32_t version = *datagram.at(ctx, 0, 1) >> 4;
    if (version != 6) {
        ctx->print(ctx, " [%s %u %s %u]", "version", version, "!=", 6u);
        print_invalid_marker(ctx);
        return;
    }

    ip6_walk w{p, length, 0, load_be_u16(datagram.at(ctx, 4, 2))};
    if (w.payload_length != 0) {
        w.datagram_length = uint64_t{w.payload_length} + ip6_header_length;
        if (!datagram.may_hold(w.datagram_length)) {
            ctx->print(ctx, "[header+payload length %" PRIu64 " > length %u]", w.datagram_length, length);
            print_invalid_marker(ctx);
            ctx->print(ctx, " ");
        }
    } else {
        // A bound for the walk until a Jumbo Payload option gives the length.
        w.datagram_length = uint64_t{length} + ip6_header_length;
    }

    const uint8_t nh = *datagram.at(ctx, 6, 1);
    if (ctx->options.verbose) {
        const uint32_t word = load_be_u32(datagram.at(ctx, 0, 4));
        const uint32_t traffic_class = (word >> 20) & 0xff;
        const uint32_t flow_label = word & 0xfffff;
        char text[64];
        text_builder t(text);
        t.character('(');
        if (traffic_class != 0)
            t.literal("class 0x").hex(traffic_class, 2).literal(", ");
        if (flow_label != 0)
            t.literal("flowlabel 0x").hex(flow_label, 5).literal(", ");
        // What comes before the hop limit is out before a cut there ends the packet.
        print_composed(ctx, text, t);
        const uint8_t hop_limit = *datagram.at(ctx, 7, 1);
        print_composed(ctx, text, text_builder(text).literal("hlim ").decimal(hop_limit).literal(", next-header "));
        print_string(ctx, value_name_string(ip_proto_names, "unknown", nh));
        t = text_builder(text);
        t.literal(" (").decimal(nh).literal(") payload length: ").decimal(w.payload_length);
        print_composed(ctx, text, t.literal(") "));
    }
    // The fields above are read (a cut there unwinds) and printed before the
    // capture is asked for the whole fixed header.
    if (!datagram.has_or_mark(ctx, ip6_header_length))
        return;
    w.outer = current_ends(ctx);
    // The headers from the fixed one on, to the datagram's length (a bound
    // only, until a Jumbo Payload option gives the length).
    const pdu_span rest{p, clamp_u32(w.datagram_length)};
    print_narrowed(ctx, p, clamp_u32(w.datagram_length),
                   [&] { walk_headers<false>(ctx, w, rest, nh, ip6_header_length, 255); });
}

} // namespace

void ip6_print(dissect_context* ctx, pdu_span datagram)
{
    note_link_payload(ctx, datagram.p);
    print_nested(ctx, [&] { ip6_print_body(ctx, datagram); });
}

void ip6_final_destination(dissect_context* ctx, uint8_t destination[16], const uint8_t* ip6_header)
{
    const uint8_t* chosen = ip6_header + 24;
    uint8_t nh = fetch_u8(ctx, ip6_header + 6);
    // Offsets from the fixed header keep every position inside the buffer.
    uint64_t offset = ip6_header_length;
    while (offset < bytes_available_after(ctx, ip6_header)) {
        const uint8_t* cp = ip6_header + offset;
        if (is_option_or_mobility_header(nh)) {
            const uint32_t size = (fetch_u8(ctx, cp + 1) + 1u) * 8;
            nh = fetch_u8(ctx, cp);
            offset += size;
            continue;
        }
        if (nh == ip_protocol_fragment) {
            nh = fetch_u8(ctx, cp);
            offset += 8;
            continue;
        }
        if (nh == ip_protocol_routing && field_available(ctx, cp, 4)) {
            const uint32_t length = cp[1];
            const uint32_t type = cp[2];
            if ((length & 1) == 0) {
                if (type == 0 || type == 2) {
                    // The last address of the route is where the packet ends up.
                    for (uint32_t i = 0; i < length / 2; ++i) {
                        const uint64_t at = 8 + uint64_t{16} * i;
                        if (!field_available(ctx, cp, at + 16))
                            break;
                        chosen = cp + at;
                    }
                } else if (type == 4 && field_available(ctx, cp, 24)) {
                    chosen = cp + 8;
                }
            }
        }
        break;
    }
    fetch_copy(ctx, destination, chosen, 16);
}

uint16_t ip6_pseudo_checksum(dissect_context* ctx, const uint8_t* ip6_header, const uint8_t* p, uint32_t length,
                             uint32_t covered_length, uint32_t next_header)
{
    uint8_t pseudo[40] = {};
    fetch_copy(ctx, pseudo, ip6_header + 8, 16);
    const uint8_t first_nh = fetch_u8(ctx, ip6_header + 6);
    if (first_nh == ip_protocol_hop_options || first_nh == ip_protocol_routing || first_nh == ip_protocol_fragment ||
        first_nh == ip_protocol_destination_options || first_nh == ip_protocol_mobility_draft ||
        first_nh == ip_protocol_mobility)
        ip6_final_destination(ctx, pseudo + 16, ip6_header);
    else
        fetch_copy(ctx, pseudo + 16, ip6_header + 24, 16);
    pseudo[32] = static_cast<uint8_t>(length >> 24);
    pseudo[33] = static_cast<uint8_t>(length >> 16);
    pseudo[34] = static_cast<uint8_t>(length >> 8);
    pseudo[35] = static_cast<uint8_t>(length);
    pseudo[39] = static_cast<uint8_t>(next_header);
    const checksum_piece pieces[2] = {{pseudo, 40}, {p, covered_length}};
    return internet_checksum(pieces, 2);
}
