// ICMPv6: the checksum, the type name and the fields of each message type;
// the message families have their own files.
#include "dissect/core/icmp6.h"
#include "capture/registries/ip_protocols.h"
#include "dissect/core/addresses.h"
#include "dissect/core/checksum.h"
#include "dissect/core/icmp6_internal.h"
#include "dissect/core/ip6.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"

#include <algorithm>
#include <iterator>

namespace
{

// The first row with a value wins, so 139 and 140 keep their older names.
constexpr value_name icmp6_type_names[] = {
    {1, "destination unreachable"},
    {2, "packet too big"},
    {3, "time exceeded in-transit"},
    {4, "parameter problem"},
    {128, "echo request"},
    {129, "echo reply"},
    {130, "multicast listener query"},
    {131, "multicast listener report"},
    {132, "multicast listener done"},
    {133, "router solicitation"},
    {134, "router advertisement"},
    {135, "neighbor solicitation"},
    {136, "neighbor advertisement"},
    {137, "redirect"},
    {138, "router renumbering"},
    {141, "inverse neighbor solicitation"},
    {142, "inverse neighbor advertisement"},
    {143, "multicast listener report v2"},
    {144, "ha discovery request"},
    {145, "ha discovery reply"},
    {146, "mobile router solicitation"},
    {147, "mobile router advertisement"},
    {139, "who-are-you request"},
    {140, "who-are-you reply"},
    {139, "node information query"},
    {140, "node information reply"},
    {201, "mtrace message"},
    {200, "mtrace response"},
    {155, "RPL"},
    {0, nullptr},
};

constexpr value_name icmp6_unreach_code_names[] = {
    {0, "unreachable route"},   {1, " unreachable prohibited"}, {2, "beyond scope"},
    {3, "unreachable address"}, {4, "unreachable port"},        {0, nullptr},
};

constexpr value_name ra_flag_names[] = {
    {0x80, "managed"}, {0x40, "other stateful"}, {0x20, "home agent"}, {0x02, "ipv6 only"}, {0, nullptr},
};

constexpr value_name na_flag_names[] = {
    {0x80000000, "router"},
    {0x40000000, "solicited"},
    {0x20000000, "override"},
    {0, nullptr},
};

constexpr const char* router_pref_names[] = {"medium", "high", "rsv", "low"};

constexpr uint32_t quoted_source_offset = 16;
constexpr uint32_t quoted_destination_offset = 32;

struct icmp6_message {
    pdu_span span; // the whole message; in a first fragment it goes on past its end
    uint8_t code;
};

// The message's first `size` bytes, asked of its span: null after the marker
// or " (invalid)" when they run past the message's end (in the first
// fragment of a datagram the rest may follow in another packet).
const uint8_t* message_fields(dissect_context* ctx, const icmp6_message& m, uint32_t size)
{
    // Past a first fragment's end too the marker is printed here rather than
    // unwinding: the caller ends the message.
    if (m.span.fits(size) && m.span.has(ctx, size))
        return m.span.p;
    print_cut_or_invalid(ctx, m.span.p, size);
    return nullptr;
}

// A type's printer answers false when the message is complete without the
// trailing length (dumped whole, or ended by the truncation marker).
using icmp6_body_printer = bool (*)(dissect_context* ctx, const icmp6_message& m);

struct icmp6_body_row {
    uint8_t type;
    icmp6_body_printer print;
};

bool options_print(dissect_context* ctx, const icmp6_message& m, uint32_t offset)
{
    pdu_span options = m.span;
    // A message shorter than its fixed fields has no options.
    return !options.skip(offset) || nd_option_list_print(ctx, options) == 0;
}

bool unreachable_print(dissect_context* ctx, const icmp6_message& m)
{
    ctx->print(ctx, ", %s", value_name_string(icmp6_unreach_code_names, "unknown unreach code (%u)", m.code));
    switch (m.code) {
    case 0:
    case 1:
    case 3:
        ctx->print(ctx, " %s", fetch_ip6addr_string(ctx, m.span.p + quoted_destination_offset));
        return true;
    case 2: {
        const char* destination = fetch_ip6addr_string(ctx, m.span.p + quoted_destination_offset);
        ctx->print(ctx, " %s, source address %s", destination,
                   fetch_ip6addr_string(ctx, m.span.p + quoted_source_offset));
        return true;
    }
    case 4: {
        uint32_t protocol = 0;
        const uint8_t* transport = find_inner_transport_header(ctx, m.span.p + 8, &protocol);
        if (transport == nullptr) {
            print_truncation_marker(ctx);
            return false;
        }
        const char* destination = fetch_ip6addr_string(ctx, m.span.p + quoted_destination_offset);
        uint16_t port = load_be_u16(transport + 2);
        if (protocol == ip_protocol_tcp)
            ctx->print(ctx, ", %s tcp port %s", destination, tcpport_string(ctx, port));
        else
            ctx->print(ctx, ", %s udp port %s", destination, udpport_string(ctx, port));
        return true;
    }
    default:
        if (ctx->options.verbose <= 1) {
            print_unknown_data(ctx, m.span.p, "\n\t", m.span.left);
            return false;
        }
        return true;
    }
}

bool packet_too_big_print(dissect_context* ctx, const icmp6_message& m)
{
    const uint8_t* h = message_fields(ctx, m, 8);
    if (h == nullptr)
        return false;
    ctx->print(ctx, ", mtu %u", load_be_u32(h + 4));
    return true;
}

bool time_exceeded_print(dissect_context* ctx, const icmp6_message& m)
{
    if (m.code == 0)
        ctx->print(ctx, " for %s", fetch_ip6addr_string(ctx, m.span.p + quoted_destination_offset));
    else if (m.code == 1)
        ctx->print(ctx, " (reassembly)");
    else
        ctx->print(ctx, ", unknown code (%u)", m.code);
    return true;
}

bool parameter_problem_print(dissect_context* ctx, const icmp6_message& m)
{
    if (!field_available(ctx, m.span.p + quoted_destination_offset, 16)) {
        print_truncation_marker(ctx);
        return false;
    }
    static constexpr const char* formats[] = {
        ", erroneous - octet %u",
        ", next header - octet %u",
        ", option - octet %u",
        ", incomplete header chain - octet %u",
    };
    // The pointer lies in the header, captured as the quote after it is.
    if (m.code < std::size(formats))
        ctx->print(ctx, formats[m.code], load_be_u32(m.span.p + 4));
    else
        ctx->print(ctx, ", code-#%u", m.code);
    return true;
}

bool echo_print(dissect_context* ctx, const icmp6_message& m)
{
    const uint8_t* h = message_fields(ctx, m, 8);
    if (h == nullptr)
        return false;
    uint16_t id = load_be_u16(h + 4);
    uint16_t sequence = load_be_u16(h + 6);
    char text[32];
    print_composed(ctx, text, text_builder(text).literal(", id ").decimal(id).literal(", seq ").decimal(sequence));
    return true;
}

// The version follows the query's length. A first fragment's query is
// longer than the fragment holds: taken for a version-2 one, it is cut.
bool listener_query_print(dissect_context* ctx, const icmp6_message& m)
{
    if (m.span.ends_with_message() && m.span.left == 24) {
        mld_v1_print(ctx, m.span);
    } else if (m.span.may_hold(28)) {
        ctx->print(ctx, " v2");
        mld_query_v2_print(ctx, m.span);
    } else {
        ctx->print(ctx, " unknown-version (len %u) ", m.span.left);
    }
    return true;
}

bool listener_v1_print(dissect_context* ctx, const icmp6_message& m)
{
    mld_v1_print(ctx, m.span);
    return true;
}

bool listener_report_v2_print(dissect_context* ctx, const icmp6_message& m)
{
    mld_report_v2_print(ctx, m.span);
    return true;
}

bool router_solicitation_print(dissect_context* ctx, const icmp6_message& m)
{
    return ctx->options.verbose == 0 || options_print(ctx, m, 8);
}

bool router_advertisement_print(dissect_context* ctx, const icmp6_message& m)
{
    if (ctx->options.verbose == 0)
        return true;
    const uint8_t* h = message_fields(ctx, m, 16);
    if (h == nullptr)
        return false;
    uint8_t hop_limit = h[4];
    uint8_t flags = h[5];
    uint16_t router_lifetime = load_be_u16(h + 6);
    uint32_t reachable = load_be_u32(h + 8);
    uint32_t retransmit = load_be_u32(h + 12);
    ctx->print(ctx,
               "\n\thop limit %u, Flags [%s], pref %s, router lifetime %us, reachable time %ums, retrans timer %ums",
               hop_limit, flag_names_string(ra_flag_names, "none", flags), router_pref_name(flags), router_lifetime,
               reachable, retransmit);
    return options_print(ctx, m, 16);
}

bool neighbor_solicitation_print(dissect_context* ctx, const icmp6_message& m)
{
    const uint8_t* h = message_fields(ctx, m, 24);
    if (h == nullptr)
        return false;
    const char* target = ip6addr_string(ctx, h + 8);
    print_literal(ctx, ", who has ");
    print_string(ctx, target);
    return ctx->options.verbose == 0 || options_print(ctx, m, 24);
}

bool neighbor_advertisement_print(dissect_context* ctx, const icmp6_message& m)
{
    const uint8_t* h = message_fields(ctx, m, 24);
    if (h == nullptr)
        return false;
    const char* target = ip6addr_string(ctx, h + 8);
    print_literal(ctx, ", tgt is ");
    print_string(ctx, target);
    if (ctx->options.verbose == 0)
        return true;
    ctx->print(ctx, ", Flags [%s]", flag_names_string(na_flag_names, "none", load_be_u32(h + 4)));
    return options_print(ctx, m, 24);
}

bool redirect_print(dissect_context* ctx, const icmp6_message& m)
{
    const uint8_t* h = message_fields(ctx, m, 40);
    if (h == nullptr)
        return false;
    ctx->print(ctx, ", %s", ip6addr_string(ctx, h + 24));
    ctx->print(ctx, " to %s", ip6addr_string(ctx, h + 8));
    return ctx->options.verbose == 0 || options_print(ctx, m, 40);
}

bool renumbering_print(dissect_context* ctx, const icmp6_message& m)
{
    router_renumbering_print(ctx, m.span);
    return true;
}

bool node_information_print(dissect_context* ctx, const icmp6_message& m)
{
    node_info_print(ctx, m.span);
    return true;
}

bool no_fields_print(dissect_context*, const icmp6_message&)
{
    return true;
}

bool home_agent_id_print(dissect_context* ctx, const icmp6_message& m)
{
    const uint8_t* h = message_fields(ctx, m, 6);
    if (h == nullptr)
        return false;
    ctx->print(ctx, ", id 0x%04x", load_be_u16(h + 4));
    return true;
}

bool home_agent_reply_print(dissect_context* ctx, const icmp6_message& m)
{
    if (ctx->options.verbose == 0)
        return true;
    const uint8_t* h = message_fields(ctx, m, 6);
    if (h == nullptr)
        return false;
    ctx->print(ctx, ", id 0x%04x", load_be_u16(h + 4));
    const pdu_span& message = m.span;
    // A list that goes on in another packet is cut where this one ends.
    for (uint32_t offset = 8; offset < message.left || !message.ends_with_message(); offset += 16) {
        // What is left is too short for an address.
        if (!message.may_hold(offset + 16)) {
            print_invalid_marker(ctx);
            break;
        }
        ctx->print(ctx, ", %s", ip6addr_string(ctx, message.at(ctx, offset, 16)));
    }
    return true;
}

bool mobile_router_advertisement_print(dissect_context* ctx, const icmp6_message& m)
{
    if (ctx->options.verbose == 0)
        return true;
    const uint8_t* h = message_fields(ctx, m, 8);
    if (h == nullptr)
        return false;
    ctx->print(ctx, ", id 0x%04x", load_be_u16(h + 4));
    uint16_t flags = load_be_u16(h + 6);
    if (flags & 0xc000)
        ctx->print(ctx, " ");
    if (flags & 0x8000)
        ctx->print(ctx, "M");
    if (flags & 0x4000)
        ctx->print(ctx, "O");
    return options_print(ctx, m, 8);
}

bool rpl_print(dissect_context* ctx, const icmp6_message& m)
{
    pdu_span base = m.span;
    // A message shorter than its header has an empty base, not a huge one.
    if (!base.skip(4))
        base = {m.span.p + 4, 0};
    rpl_message_print(ctx, m.code, base);
    return true;
}

constexpr icmp6_body_row icmp6_body_printers[] = {
    {1, unreachable_print},
    {2, packet_too_big_print},
    {3, time_exceeded_print},
    {4, parameter_problem_print},
    {128, echo_print},
    {129, echo_print},
    {130, listener_query_print},
    {131, listener_v1_print},
    {132, listener_v1_print},
    {133, router_solicitation_print},
    {134, router_advertisement_print},
    {135, neighbor_solicitation_print},
    {136, neighbor_advertisement_print},
    {137, redirect_print},
    {138, renumbering_print},
    {139, node_information_print},
    {140, node_information_print},
    {141, no_fields_print},
    {142, no_fields_print},
    {143, listener_report_v2_print},
    {144, home_agent_id_print},
    {145, home_agent_reply_print},
    {146, home_agent_id_print},
    {147, mobile_router_advertisement_print},
    {155, rpl_print},
};

icmp6_body_printer body_printer_for(uint8_t type)
{
    for (const icmp6_body_row& row : icmp6_body_printers)
        if (row.type == type)
            return row.print;
    return nullptr;
}

bool length_follows_name(uint8_t type)
{
    return (type >= 133 && type <= 137) || type == 145 || type == 147;
}

} // namespace

const char* router_pref_name(uint8_t byte)
{
    return router_pref_names[(byte >> 3) & 3];
}

uint16_t icmp6_checksum(dissect_context* ctx, const uint8_t* ip_header, const uint8_t* message, uint32_t length)
{
    return ip6_pseudo_checksum(ctx, ip_header, message, length, length, ip_protocol_icmp6);
}

const uint8_t* find_inner_transport_header(dissect_context* ctx, const uint8_t* quoted_ip6, uint32_t* protocol)
{
    if (!field_available(ctx, quoted_ip6 + 6, 1))
        return nullptr;
    // Offsets from the quoted header, so that no position is formed beyond
    // the capture however long the headers claim to be.
    const uint64_t available = bytes_available_after(ctx, quoted_ip6);
    auto captured = [&](uint64_t at, uint64_t n) { return at + n <= available; };
    uint64_t current = 0;
    uint64_t header_length = 40;
    uint8_t next_header = quoted_ip6[6];
    while (current < available) {
        current += header_length;
        const uint8_t* header = quoted_ip6 + std::min(current, available);
        switch (next_header) {
        case ip_protocol_hop_options:
        case ip_protocol_routing:
        case ip_protocol_destination_options:
            if (!captured(current, 2))
                return nullptr;
            next_header = header[0];
            header_length = (header[1] + 1u) * 8u;
            break;
        case ip_protocol_fragment:
            if (!captured(current, 4) || (load_be_u16(header + 2) & 0xfff8) != 0)
                return nullptr;
            next_header = header[0];
            header_length = 8;
            break;
        case ip_protocol_ah:
            if (!captured(current, 2))
                return nullptr;
            next_header = header[0];
            header_length = (header[1] + 2u) * 4u;
            break;
        case ip_protocol_tcp:
        case ip_protocol_udp:
            if (!captured(current, 4))
                return nullptr;
            *protocol = next_header;
            return header;
        default:
            *protocol = next_header;
            return nullptr;
        }
    }
    return nullptr;
}

void icmp6_print(dissect_context* ctx, pdu_span pdu, const ip_carrier& ip)
{
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    ctx->protocol_name = "icmp6";
    // Empty, unless a first fragment ended before the message: a cut.
    if (length == 0 && pdu.ends_with_message()) {
        ctx->print(ctx, "ICMP6, length 0");
        print_invalid_marker(ctx);
        return;
    }
    (void)pdu.has(ctx, 1); // not empty: only a cut stops it, by an unwind
    uint8_t type = p[0];
    // Verified even under -K.
    if (ctx->options.verbose && pdu.whole(ctx)) {
        uint16_t sum = icmp6_checksum(ctx, ip.header, p, length);
        if (sum != 0) {
            if (!pdu.has(ctx, 4)) {
                print_cut_or_invalid(ctx, p, 4);
                return;
            }
            uint16_t received = load_be_u16(p + 2);
            ctx->print(ctx, "[bad icmp6 cksum 0x%04x -> 0x%04x!] ", received,
                       internet_checksum_expected(received, sum));
        } else {
            ctx->print(ctx, "[icmp6 sum ok] ");
        }
    }
    print_literal(ctx, "ICMP6, ");
    print_string(ctx, value_name_string(icmp6_type_names, "unknown icmp6 type (%u)", type));
    if (ctx->options.verbose && length_follows_name(type))
        print_length_field(ctx, length);

    icmp6_body_printer print = body_printer_for(type);
    if (print == nullptr) {
        print_length_field(ctx, length);
        if (ctx->options.verbose <= 1)
            print_unknown_data(ctx, p, "\n\t", length);
        return;
    }
    // Destination unreachable, time exceeded and parameter problem quote
    // only the start of the datagram they answer, after an 8-byte header of
    // their own: a read past the message's end is a cut in the quote, but
    // the header must fit within every declared end (the frame's wire length
    // included), unless a first fragment cuts the message.
    const bool quotes = type == 1 || type == 3 || type == 4;
    pdu_span quote = pdu;
    if (quotes && (!quote.skip(8) || !within_declared_end(ctx, p, 8))) {
        pdu.print_stop(ctx, 8);
        return;
    }
    if (!pdu.has(ctx, 2)) {
        print_cut_or_invalid(ctx, p, 2);
        return;
    }
    icmp6_message message{pdu, p[1]};
    const carrier_claim claim{carrier_kind::icmp6_error_quote, ip.header, p};
    if (!(quotes ? print_partial(ctx, claim, quote, [&](pdu_span) { return print(ctx, message); })
                 : print(ctx, message)))
        return;
    if (ctx->options.verbose == 0)
        print_length_field(ctx, length);
}
