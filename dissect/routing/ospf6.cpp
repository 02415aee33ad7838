// OSPFv3 packets, their LSAs, and the link-local signalling block and
// authentication trailer that may follow a packet in the IPv6 payload.
#include "dissect/routing/ospf6.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/routing/ospf_internal.h"

#include <iterator>

namespace
{

constexpr uint32_t ospf3_header_length = 16;
constexpr uint32_t lsa_header_length = 20;
constexpr uint32_t lsr_entry_length = 12;
constexpr uint32_t router_link_length = 16;
constexpr uint32_t auth_trailer_header_length = 16;
constexpr uint32_t option_lls = 0x200;
constexpr uint32_t external_forwarding = 0x2000000;
constexpr uint32_t external_tag = 0x1000000;

const value_name ospf3_option_names[] = {
    {0x01, "V6"},           {0x02, "External"}, {0x04, "Deprecated"},
    {0x08, "NSSA"},         {0x10, "Router"},   {0x20, "Demand Circuit"},
    {0x100, "AFs Support"}, {0x200, "LLS"},     {0x400, "Authentication Trailer"},
    {0, nullptr},
};

const value_name ospf3_router_flag_names[] = {
    {0x01, "ABR"},        {0x02, "External"},        {0x04, "Virtual-Link Endpoint"},
    {0x08, "Deprecated"}, {0x10, "NSSA Translator"}, {0, nullptr},
};

const value_name ospf3_external_flag_names[] = {
    {0x80000000, "External Type 2"},
    {0x2000000, "Forwarding"},
    {0x1000000, "Tag"},
    {0, nullptr},
};

const value_name ospf3_lsa_type_names[] = {
    {1, "Router"},
    {2, "Network"},
    {3, "Inter-Area Prefix"},
    {4, "Inter-Area Router"},
    {5, "External"},
    {6, "Deprecated"},
    {7, "NSSA"},
    {8, "Link"},
    {9, "Intra-Area Prefix"},
    {10, "Intra-Area TE"},
    {11, "Grace"},
    {12, "Router Information"},
    {13, "Inter-AS-TE"},
    {14, "Layer 1 VPN"},
    {0, nullptr},
};

const value_name ospf3_lsa_scope_names[] = {
    {0, "Link Local"},
    {0x2000, "Area Local"},
    {0x4000, "Domain Wide"},
    {0, nullptr},
};

const value_name ospf3_dd_flag_names[] = {
    {4, "Init"}, {2, "More"}, {1, "Master"}, {16, "IPv6 MTU"}, {0, nullptr},
};

const value_name ospf3_prefix_option_names[] = {
    {0x01, "No Unicast"}, {0x02, "Local address"}, {0x04, "Deprecated"}, {0x08, "Propagate"},
    {0x10, "Down"},       {0x20, "N-bit"},         {0, nullptr},
};

const value_name ospf3_auth_type_names[] = {
    {1, "HMAC"},
    {0, nullptr},
};

// The callers' spans have vouched for the word, and below for the ID.
void options_print(dissect_context* ctx, const char* format, const uint8_t* word)
{
    ctx->print(ctx, format, flag_names_string(ospf3_option_names, "none", load_be_u32(word)));
}

void ospf3_lsa_type_print(dissect_context* ctx, uint16_t ls_type, const uint8_t* ls_id)
{
    const uint32_t function_code = ls_type & 0x1fff;
    ctx->print(ctx, "\n\t    %s LSA (%u), %s Scope%s, LSA-ID %s",
               value_name_string(ospf3_lsa_type_names, "Unknown", function_code), function_code,
               value_name_string(ospf3_lsa_scope_names, "Unknown", ls_type & 0x6000),
               (ls_type & 0x8000) != 0 ? ", transitive" : "", ipaddr_string(ctx, ls_id));
}

// How the printers below end: done, cut by the capture (the packet ends with
// the marker), or malformed, which they said (no marker).
constexpr int done = 0;
constexpr int cut = 1;
constexpr int malformed = 2;

// A field that `rest` (what is left of an LSA, of the packet or of its
// trailer) does not hold: invalid when all of `rest` is captured, cut when
// the capture ends first.
int short_of(dissect_context* ctx, pdu_span rest)
{
    if (!field_available(ctx, rest.p, rest.left))
        return cut;
    print_invalid_marker(ctx);
    return malformed;
}

// Why the next n bytes of `rest` could not be taken: cut where the length
// holds them or a partial carrier ends first, else short_of. Cut is returned, not unwound: a packet whose
// printers return is dumped from its payload on.
int lacking(dissect_context* ctx, pdu_span rest, uint32_t n)
{
    return rest.may_hold(n) ? cut : short_of(ctx, rest);
}

// The header at the start of `lsas`, the rest of the packet; malformed when
// fewer than a header's bytes are left or the length is bogus.
int ospf3_lsa_header_print(dissect_context* ctx, pdu_span lsas)
{
    const uint8_t* lsa = lsas.p;
    if (!lsas.has(ctx, lsa_header_length))
        return short_of(ctx, lsas);
    const uint16_t length = load_be_u16(lsa + 18);
    if (length < lsa_header_length) {
        ctx->print(ctx, "\n\t\t  Bogus length %u < header (%zu)", length, size_t{lsa_header_length});
        return malformed;
    }
    ctx->print(ctx, "\n\t  Advertising Router %s, seq 0x%08x, age %us, length %zu", ipaddr_string(ctx, lsa + 8),
               load_be_u32(lsa + 12), load_be_u16(lsa), size_t{length} - lsa_header_length);
    ospf3_lsa_type_print(ctx, load_be_u16(lsa + 2), lsa + 4);
    return done;
}

// One prefix from the start of the body, moving past it.
int ospf3_prefix_print(dissect_context* ctx, pdu_span& body)
{
    const uint8_t* prefix = body.take_available(ctx, 4);
    if (prefix == nullptr)
        return lacking(ctx, body, 4);
    const uint8_t prefix_length = prefix[0];
    const uint32_t address_bytes = (prefix_length + 31u) / 32 * 4;
    if (address_bytes > 16) {
        ctx->print(ctx, " bogus prefixlen /%u", prefix_length);
        return cut;
    }
    const uint8_t* given = body.take(ctx, address_bytes);
    if (given == nullptr)
        return short_of(ctx, body);
    uint8_t address[16] = {};
    memcpy(address, given, address_bytes);
    ctx->print(ctx, "\n\t\t%s/%u", ip6addr_string(ctx, address), prefix_length);
    if (prefix[1] != 0)
        ctx->print(ctx, ", Options [%s]", flag_names_string(ospf3_prefix_option_names, "none", prefix[1]));
    ctx->print(ctx, ", metric %u", load_be_u16(prefix + 2));
    return done;
}

// `count` prefixes, up to the first bad one.
int prefixes_print(dissect_context* ctx, pdu_span& body, uint64_t count)
{
    for (; count != 0; --count)
        if (const int end = ospf3_prefix_print(ctx, body); end != done)
            return end;
    return done;
}

// Each is given the body of one LSA and returns how it ended; a malformed
// body ends its LSA only.
using lsa_body_printer = int (*)(dissect_context* ctx, pdu_span& body);

// By link type, with the neighbour's router ID, its interface ID and ours.
constexpr const char* router_link_formats[] = {
    nullptr,
    "\n\t      Neighbor Router-ID %s\n\t      Neighbor Interface-ID %s, Interface %s",
    "\n\t      Neighbor Network-ID %s\n\t      Neighbor Interface-ID %s, Interface %s",
    nullptr,
    "\n\t      Virtual Link: Neighbor Router-ID %s\n\t      Neighbor Interface-ID %s, Interface %s",
};

int router_lsa_print(dissect_context* ctx, pdu_span& body)
{
    const uint8_t* options = body.take(ctx, 4);
    if (options == nullptr)
        return short_of(ctx, body);
    options_print(ctx, "\n\t      Options [%s]", options);
    ctx->print(ctx, ", RLA-Flags [%s]", flag_names_string(ospf3_router_flag_names, "none", options[0]));
    while (body.left != 0) {
        const uint8_t* link = body.take_available(ctx, router_link_length);
        if (link == nullptr)
            return lacking(ctx, body, router_link_length);
        const char* format = link[0] < std::size(router_link_formats) ? router_link_formats[link[0]] : nullptr;
        if (format == nullptr) {
            ctx->print(ctx, "\n\t      Unknown Router Links Type 0x%02x", link[0]);
            return done;
        }
        ctx->print(ctx, format, ipaddr_string(ctx, link + 12), ipaddr_string(ctx, link + 8),
                   ipaddr_string(ctx, link + 4));
        ctx->print(ctx, ", metric %u", load_be_u16(link + 2));
    }
    return done;
}

int network_lsa_print(dissect_context* ctx, pdu_span& body)
{
    const uint8_t* options = body.take(ctx, 4);
    if (options == nullptr)
        return short_of(ctx, body);
    options_print(ctx, "\n\t      Options [%s]", options);
    ctx->print(ctx, "\n\t      Connected Routers:");
    while (body.left != 0) {
        const uint8_t* router = body.take(ctx, 4);
        if (router == nullptr)
            return short_of(ctx, body);
        ctx->print(ctx, "\n\t\t%s", ipaddr_string(ctx, router));
    }
    return done;
}

int inter_area_prefix_lsa_print(dissect_context* ctx, pdu_span& body)
{
    uint32_t metric;
    if (!body.read_be_u32(ctx, &metric))
        return short_of(ctx, body);
    ctx->print(ctx, ", metric %u", metric & 0xffffff);
    while (body.left != 0)
        if (const int end = ospf3_prefix_print(ctx, body); end != done)
            return end;
    return done;
}

int external_lsa_print(dissect_context* ctx, pdu_span& body)
{
    uint32_t flags;
    if (!body.read_be_u32(ctx, &flags))
        return short_of(ctx, body);
    ctx->print(ctx, "\n\t     Flags [%s]", flag_names_string(ospf3_external_flag_names, "none", flags));
    ctx->print(ctx, " metric %u", flags & 0xffffff);
    const uint8_t* prefix = body.p;
    if (const int end = ospf3_prefix_print(ctx, body); end != done)
        return end;
    // The prefix's 16-bit field holds the referenced LS type here.
    const uint8_t referenced_type = prefix[2];
    if ((flags & external_forwarding) != 0) {
        const uint8_t* address = body.take(ctx, 16);
        if (address == nullptr)
            return short_of(ctx, body);
        ctx->print(ctx, " forward %s", ip6addr_string(ctx, address));
    }
    if ((flags & external_tag) != 0) {
        const uint8_t* tag = body.take(ctx, 4);
        if (tag == nullptr)
            return short_of(ctx, body);
        ctx->print(ctx, " tag %s", ipaddr_string(ctx, tag));
    }
    if (referenced_type != 0) {
        const uint8_t* id = body.take(ctx, 4);
        if (id == nullptr)
            return short_of(ctx, body);
        ctx->print(ctx, " RefLSID: %s", ipaddr_string(ctx, id));
    }
    return done;
}

int link_lsa_print(dissect_context* ctx, pdu_span& body)
{
    const uint8_t* start = body.take_available(ctx, 4);
    if (start == nullptr)
        return lacking(ctx, body, 4);
    options_print(ctx, "\n\t      Options [%s]", start);
    const uint8_t* address = body.take(ctx, 20);
    if (address == nullptr)
        return short_of(ctx, body);
    const uint32_t count = load_be_u32(address + 16);
    ctx->print(ctx, "\n\t      Priority %u, Link-local address %s, Prefixes %u:", start[0],
               ip6addr_string(ctx, address), count);
    return prefixes_print(ctx, body, count);
}

int intra_area_prefix_lsa_print(dissect_context* ctx, pdu_span& body)
{
    const uint8_t* start = body.p;
    // The referenced LS type, link state ID and advertising router must lie
    // inside the LSA and be captured before any of them prints.
    if (!body.skip(4))
        return short_of(ctx, body);
    if (body.take_available(ctx, 8) == nullptr)
        return lacking(ctx, body, 8);
    ospf3_lsa_type_print(ctx, load_be_u16(start + 2), start + 4);
    const uint16_t count = load_be_u16(start);
    ctx->print(ctx, "\n\t      Prefixes %u:", count);
    return prefixes_print(ctx, body, count);
}

// A TLV body the walk found malformed ends the LSA; one not captured, the packet.
int tlv_walk_end(ospf_tlv_walk_result result)
{
    switch (result) {
    case ospf_tlv_walk_result::done:
        return done;
    case ospf_tlv_walk_result::malformed:
        return malformed;
    case ospf_tlv_walk_result::not_captured:
        break;
    }
    return cut;
}

int te_lsa_print(dissect_context* ctx, pdu_span& body)
{
    return tlv_walk_end(ospf_te_tlvs_print(ctx, body));
}

int grace_lsa_print(dissect_context* ctx, pdu_span& body)
{
    return tlv_walk_end(ospf_grace_tlvs_print(ctx, body));
}

struct lsa_row {
    uint16_t ls_type;
    lsa_body_printer print;
};

// Matched on the whole LS type: other scope or U bits are dumped.
constexpr lsa_row lsa_rows[] = {
    {0x2001, router_lsa_print},   {0x2002, network_lsa_print}, {0x2003, inter_area_prefix_lsa_print},
    {0x4005, external_lsa_print}, {0x0008, link_lsa_print},    {0x2009, intra_area_prefix_lsa_print},
    {0x000a, te_lsa_print},       {0x000b, grace_lsa_print},
};

// The LSA at the start of `lsas`, taken off it. A malformed body ends the
// LSA and the walk goes on after it; a malformed header or an LSA that runs
// past the packet ends the walk.
int ospf3_lsa_print(dissect_context* ctx, pdu_span& lsas)
{
    if (const int end = ospf3_lsa_header_print(ctx, lsas); end != done)
        return end;
    const uint8_t* lsa = lsas.p;
    pdu_span body;
    if (!lsas.sub(load_be_u16(lsa + 18), &body))
        return short_of(ctx, lsas);
    (void)body.skip(lsa_header_length); // the header checked the length holds it
    const uint16_t ls_type = load_be_u16(lsa + 2);
    for (const lsa_row& row : lsa_rows)
        if (row.ls_type == ls_type) {
            const int end = row.print(ctx, body);
            return end == malformed ? done : end;
        }
    return print_unknown_data(ctx, body.p, "\n\t      ", body.left) ? done : cut;
}

int hello_print(dissect_context* ctx, const ospf_packet& packet)
{
    // The fixed fields are read from the packet as its length declares it,
    // in the order they print.
    const pdu_span& hello = packet.bytes;
    const uint8_t* p = hello.p;
    hello.require(ctx, 24);
    options_print(ctx, "\n\tOptions [%s]", p + 20);
    hello.require(ctx, 28);
    ctx->print(ctx, "\n\t  Hello Timer %us, Dead Timer %us, Interface-ID %s, Priority %u", load_be_u16(p + 24),
               load_be_u16(p + 26), ipaddr_string(ctx, p + 16), p[20]);
    hello.require(ctx, 32);
    if (load_host_u32(p + 28) != 0)
        ctx->print(ctx, "\n\t  Designated Router %s", ipaddr_string(ctx, p + 28));
    hello.require(ctx, 36);
    if (load_host_u32(p + 32) != 0)
        ctx->print(ctx, ", Backup Designated Router %s", ipaddr_string(ctx, p + 32));
    if (ctx->options.verbose >= 2) {
        ctx->print(ctx, "\n\t  Neighbor List:");
        pdu_span neighbors = ospf_packet_from(packet, 36);
        for (pdu_span neighbor; ospf_next_entry(ctx, neighbors, 4, &neighbor);)
            ctx->print(ctx, "\n\t    %s", ipaddr_string(ctx, neighbor.at(ctx, 0, 4)));
    }
    return done;
}

// The LSA headers of DD and Ack packets, from `at` to the end.
int lsa_headers_print(dissect_context* ctx, const ospf_packet& packet, uint32_t at)
{
    if (ctx->options.verbose < 2)
        return done;
    pdu_span headers = ospf_packet_from(packet, at);
    while (headers.left > 0) {
        if (const int end = ospf3_lsa_header_print(ctx, headers); end != done)
            return end;
        (void)headers.skip(lsa_header_length); // the header printer checked it fits
    }
    return done;
}

int database_description_print(dissect_context* ctx, const ospf_packet& packet)
{
    const pdu_span& description = packet.bytes;
    const uint8_t* p = description.p;
    description.require(ctx, 20);
    options_print(ctx, "\n\tOptions [%s]", p + 16);
    description.require(ctx, 24);
    ctx->print(ctx, ", DD Flags [%s]", flag_names_string(ospf3_dd_flag_names, "none", p[23]));
    description.require(ctx, 28);
    ctx->print(ctx, ", MTU %u, DD-Sequence 0x%08x", load_be_u16(p + 20), load_be_u32(p + 24));
    return lsa_headers_print(ctx, packet, 28);
}

int ls_request_print(dissect_context* ctx, const ospf_packet& packet)
{
    if (ctx->options.verbose < 2)
        return done;
    pdu_span entries = ospf_packet_from(packet, ospf3_header_length);
    while (const uint8_t* entry = ospf_next_entry(ctx, entries, lsr_entry_length)) {
        if (!field_available(ctx, entry, lsr_entry_length))
            return cut;
        ctx->print(ctx, "\n\t  Advertising Router %s", ipaddr_string(ctx, entry + 8));
        ospf3_lsa_type_print(ctx, load_be_u16(entry + 2), entry + 4);
    }
    return done;
}

int ls_update_print(dissect_context* ctx, const ospf_packet& packet)
{
    if (ctx->options.verbose < 2)
        return done;
    packet.bytes.require(ctx, 20);
    uint32_t count = load_be_u32(packet.bytes.p + 16);
    pdu_span lsas = ospf_packet_from(packet, 20);
    for (; lsas.left > 0 && count != 0; --count)
        if (const int end = ospf3_lsa_print(ctx, lsas); end != done)
            return end;
    return done;
}

int ls_ack_print(dissect_context* ctx, const ospf_packet& packet)
{
    return lsa_headers_print(ctx, packet, ospf3_header_length);
}

constexpr ospf_body_printer body_printers[] = {
    nullptr, hello_print, database_description_print, ls_request_print, ls_update_print, ls_ack_print,
};

// The LLS block taken off the front of the trailer, when there is one. It
// and the authentication trailer are held to the IPv6 payload: a length that
// runs past it, or one too short for the fixed part, is invalid. A first
// fragment's end is no such end: what crosses it is cut.
int ospf3_lls_print(dissect_context* ctx, pdu_span& trailer)
{
    if (trailer.left == 0)
        return done;
    if (!trailer.may_hold(4))
        return short_of(ctx, trailer);
    // The checksum prints before the capture is asked for the length.
    ctx->print(ctx, "\n\tLLS Checksum 0x%04x", load_be_u16(trailer.at(ctx, 0, 2)));
    const uint16_t data_length = load_be_u16(trailer.at(ctx, 2, 2));
    ctx->print(ctx, ", Data Length %u", data_length);
    if (data_length < 4) {
        print_invalid_marker(ctx);
        return malformed;
    }
    if (trailer.take_available(ctx, data_length) == nullptr)
        return lacking(ctx, trailer, data_length);
    return done;
}

int ospf3_auth_trailer_print(dissect_context* ctx, pdu_span rest)
{
    if (rest.left == 0)
        return done;
    pdu_span data = rest;
    if (!data.skip(auth_trailer_header_length))
        return short_of(ctx, rest);
    // Each field is asked of the trailer as it prints.
    ctx->print(ctx, "\n\tAuthentication Type %s",
               value_name_string(ospf3_auth_type_names, "unknown (0x%04x)", load_be_u16(rest.at(ctx, 0, 2))));
    const uint16_t trailer_length = load_be_u16(rest.at(ctx, 2, 2));
    ctx->print(ctx, ", Length %u", trailer_length);
    if (trailer_length < auth_trailer_header_length) {
        print_invalid_marker(ctx);
        return malformed;
    }
    if (!rest.may_hold(trailer_length))
        return short_of(ctx, rest);
    ctx->print(ctx, ", SAID %u", load_be_u16(rest.at(ctx, 6, 2)));
    ctx->print(ctx, ", CSN 0x%08x", load_be_u32(rest.at(ctx, 8, 4)));
    ctx->print(ctx, ":%08x", load_be_u32(rest.at(ctx, 12, 4)));
    const uint32_t data_length = trailer_length - auth_trailer_header_length;
    if (!data.available(ctx, data_length))
        return cut;
    if (ctx->options.verbose >= 2)
        print_unknown_data(ctx, data.p, "\n\tAuthentication Data ", data_length);
    return done;
}

// The type is the header line's; the body printers have held the packet to
// its options word.
bool announces_lls(dissect_context* ctx, uint8_t type, const pdu_span& packet)
{
    switch (type) {
    case 1:
        return (load_be_u32(packet.at(ctx, 20, 4)) & option_lls) != 0;
    case 2:
        return (load_be_u32(packet.at(ctx, 16, 4)) & option_lls) != 0;
    default:
        return false;
    }
}

// What follows the packet inside the IPv6 payload.
int ospf3_trailer_print(dissect_context* ctx, uint8_t type, const pdu_span& packet, pdu_span trailer)
{
    // A part that starts past the captured bytes is not read.
    if (announces_lls(ctx, type, packet)) {
        if (trailer.left != 0 && !field_available(ctx, trailer.p, 0))
            return cut;
        if (const int end = ospf3_lls_print(ctx, trailer); end != done)
            return end;
    }
    if (trailer.left != 0 && !field_available(ctx, trailer.p, 0))
        return cut;
    return ospf3_auth_trailer_print(ctx, trailer);
}

} // namespace

void ospf3_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "ospf3";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    pdu_span trailer = pdu;
    // The header's fields are asked of the datagram one by one: the lines
    // print what is captured of it.
    const uint8_t* head = pdu.at(ctx, 0, 2);
    const uint8_t version = head[0];
    const uint8_t type = head[1];
    ctx->print(ctx, "OSPFv%u, %s, length %u", version,
               value_name_string(ospf_packet_type_names, "unknown packet type (%u)", type), length);
    if (type < 1 || type > 5 || ctx->options.verbose == 0)
        return;

    const uint16_t header_length = load_be_u16(pdu.at(ctx, 2, 2));
    ospf_packet packet{{}, type};
    if (!trailer.sub(header_length, &packet.bytes)) {
        ctx->print(ctx, " [len %u]", header_length);
        return;
    }
    ctx->print(ctx, "\n\tRouter-ID %s", ipaddr_string(ctx, pdu.at(ctx, 4, 4)));
    if (load_host_u32(pdu.at(ctx, 8, 4)) != 0)
        ctx->print(ctx, ", Area %s", ipaddr_string(ctx, p + 8));
    else
        ctx->print(ctx, ", Backbone Area");
    const uint8_t instance = *pdu.at(ctx, 14, 1);
    if (instance != 0)
        ctx->print(ctx, ", Instance %u", instance);
    if (version != 3)
        return;

    // The header's length ends the body.
    int end = ospf_packet_body_print(ctx, packet, body_printers);
    if (end == done)
        end = ospf3_trailer_print(ctx, type, packet.bytes, trailer);
    if (end == cut)
        print_truncation_marker(ctx);
}
