// BGP UPDATE: withdrawn routes, the path attribute walk with one printer per
// attribute type, and the IPv4 NLRI. The multiprotocol attributes are in
// bgp_nlri.cpp, the extended communities in bgp_extcommunity.cpp.
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/routing/bgp_internal.h"
#include "dissect/routing/bgp_prefix.h"

namespace
{

constexpr value_name bgp_attribute_type_names[] = {
    {1, "Origin"},
    {2, "AS Path"},
    {17, "AS4 Path"},
    {3, "Next Hop"},
    {4, "Multi Exit Discriminator"},
    {5, "Local Preference"},
    {6, "Atomic Aggregate"},
    {7, "Aggregator"},
    {18, "Aggregator4"},
    {8, "Community"},
    {9, "Originator ID"},
    {10, "Cluster List"},
    {11, "DPA"},
    {12, "Advertisers"},
    {13, "RCID Path / Cluster ID"},
    {14, "Multi-Protocol Reach NLRI"},
    {15, "Multi-Protocol Unreach NLRI"},
    {16, "Extended Community"},
    {22, "PMSI Tunnel"},
    {23, "Tunnel Encapsulation"},
    {24, "Traffic Engineering"},
    {25, "IPv6 Extended Community"},
    {26, "Accumulated IGP Metric"},
    {27, "PE Distinguisher Label"},
    {28, "Entropy Label"},
    {32, "Large Community"},
    {128, "Attribute Set"},
    {255, "Reserved for development"},
    {0, nullptr},
};

constexpr value_name bgp_origin_names[] = {{0, "IGP"}, {1, "EGP"}, {2, "Incomplete"}, {0, nullptr}};

constexpr value_name as_path_segment_open_names[] = {{1, "{ "}, {2, ""}, {3, "( "}, {4, "({ "}, {0, nullptr}};
constexpr value_name as_path_segment_close_names[] = {{1, "}"}, {2, ""}, {3, ")"}, {4, "})"}, {0, nullptr}};

constexpr value_name pmsi_tunnel_type_names[] = {
    {1, "RSVP-TE P2MP LSP"}, {2, "LDP P2MP LSP"},        {3, "PIM-SSM Tree"},  {4, "PIM-SM Tree"},
    {5, "PIM-Bidir Tree"},   {6, "Ingress Replication"}, {7, "LDP MP2MP LSP"}, {0, nullptr},
};

constexpr value_name pmsi_flag_names[] = {{1, "Leaf Information required"}, {0, nullptr}};

constexpr value_name aigp_tlv_names[] = {{1, "AIGP"}, {0, nullptr}};

constexpr uint32_t attribute_set_max_depth = 10;

const char* attribute_type_name(uint8_t type)
{
    return value_name_string(bgp_attribute_type_names, "Unknown Attribute", type);
}

// The flag letters between ", Flags [" and the closing bracket.
void attribute_flags_print(dissect_context* ctx, uint8_t flags)
{
    ctx->print(ctx, ", Flags [%s%s%s%s", (flags & 0x80) ? "O" : "", (flags & 0x40) ? "T" : "",
               (flags & 0x20) ? "P" : "", (flags & 0x10) ? "E" : "");
    if (flags & 0x0f)
        ctx->print(ctx, "+%x", flags & 0x0f);
}

// An attribute printer is given the attribute's value and answers how many
// bytes of it it left for the trailing -vv dump, or -1 when the caller is to
// report truncation.
using attribute_printer = int64_t (*)(dissect_context* ctx, pdu_span value, int depth);

void invalid_length(dissect_context* ctx)
{
    ctx->print(ctx, "invalid len");
}

int64_t origin_print(dissect_context* ctx, pdu_span value, int)
{
    const uint32_t length = value.left;
    uint8_t origin;
    if (length == 1 && value.read_u8(ctx, &origin))
        ctx->print(ctx, "%s", value_name_string(bgp_origin_names, "Unknown Origin Typecode", origin));
    else
        invalid_length(ctx);
    return length;
}

int64_t as_path_print(dissect_context* ctx, pdu_span path, uint8_t type)
{
    const uint32_t length = path.left;
    if (length % 2 != 0) {
        invalid_length(ctx);
        return length;
    }
    if (length == 0) {
        ctx->print(ctx, "empty");
        return length;
    }
    char as_text[as_number_text_size];
    const uint32_t as_size = as_path_as_size(ctx, type, path);
    while (path.left > 0) {
        // A segment that runs past the attribute would take its numbers
        // from the next one.
        const uint8_t* header = path.take(ctx, 2);
        pdu_span numbers;
        if (header == nullptr || !path.sub(header[1] * uint64_t{as_size}, &numbers)) {
            invalid_length(ctx);
            return length;
        }
        const uint8_t segment_type = header[0];
        ctx->print(ctx, "%s", value_name_string(as_path_segment_open_names, "?", segment_type));
        while (const uint8_t* number = numbers.take(ctx, as_size)) {
            const uint32_t as_number = as_size == 2 ? load_be_u16(number) : load_be_u32(number);
            ctx->print(ctx, "%s ", as_number_string(ctx, as_text, sizeof as_text, as_number));
        }
        ctx->print(ctx, "%s", value_name_string(as_path_segment_close_names, "?", segment_type));
    }
    return length;
}

int64_t as_path_attribute_print(dissect_context* ctx, pdu_span value, int)
{
    return as_path_print(ctx, value, 2);
}

int64_t as4_path_attribute_print(dissect_context* ctx, pdu_span value, int)
{
    return as_path_print(ctx, value, 17);
}

int64_t ipv4_address_print(dissect_context* ctx, pdu_span value, int)
{
    const uint32_t length = value.left;
    const uint8_t* address;
    if (length == 4 && (address = value.take(ctx, 4)) != nullptr)
        ctx->print(ctx, "%s", ipaddr_string(ctx, address));
    else
        invalid_length(ctx);
    return length;
}

int64_t number_print(dissect_context* ctx, pdu_span value, int)
{
    const uint32_t length = value.left;
    uint32_t number;
    if (length == 4 && value.read_be_u32(ctx, &number))
        ctx->print(ctx, "%u", number);
    else
        invalid_length(ctx);
    return length;
}

int64_t atomic_aggregate_print(dissect_context* ctx, pdu_span value, int)
{
    if (value.left != 0)
        invalid_length(ctx);
    return value.left;
}

// The AS number and the address after it, both captured.
void aggregator_line_print(dissect_context* ctx, uint32_t as_number, const uint8_t* address)
{
    char as_text[as_number_text_size];
    ctx->print(ctx, " AS #%s, origin %s", as_number_string(ctx, as_text, sizeof as_text, as_number),
               ipaddr_string(ctx, address));
}

int64_t aggregator_print(dissect_context* ctx, pdu_span value, int)
{
    const uint32_t length = value.left;
    if (length != 6 && length != 8) {
        invalid_length(ctx);
        return length;
    }
    const uint8_t* p = value.take_available(ctx, length);
    if (p == nullptr)
        return -1;
    if (length == 6)
        aggregator_line_print(ctx, load_be_u16(p), p + 2);
    else
        aggregator_line_print(ctx, load_be_u32(p), p + 4);
    return length;
}

int64_t aggregator4_print(dissect_context* ctx, pdu_span value, int)
{
    const uint32_t length = value.left;
    const uint8_t* p;
    if (length == 8 && (p = value.take(ctx, 8)) != nullptr)
        aggregator_line_print(ctx, load_be_u32(p), p + 4);
    else
        invalid_length(ctx);
    return length;
}

int64_t community_print(dissect_context* ctx, pdu_span communities, int)
{
    const uint32_t length = communities.left;
    if (length % 4 != 0) {
        invalid_length(ctx);
        return length;
    }
    while (communities.left > 0) {
        // Not captured: the caller reports truncation.
        const uint8_t* community_field = communities.take_available(ctx, 4);
        if (community_field == nullptr)
            return -1;
        const uint32_t community = load_be_u32(community_field);
        switch (community) {
        case 0xffffff01:
            ctx->print(ctx, " NO_EXPORT");
            break;
        case 0xffffff02:
            ctx->print(ctx, " NO_ADVERTISE");
            break;
        case 0xffffff03:
            ctx->print(ctx, " NO_EXPORT_SUBCONFED");
            break;
        default:
            ctx->print(ctx, "%u:%u%s", community >> 16, community & 0xffff, communities.left > 0 ? ", " : "");
            break;
        }
    }
    return length;
}

int64_t cluster_list_print(dissect_context* ctx, pdu_span ids, int)
{
    const uint32_t length = ids.left;
    if (length % 4 != 0) {
        invalid_length(ctx);
        return length;
    }
    while (const uint8_t* id = ids.take(ctx, 4))
        ctx->print(ctx, "%s%s", ipaddr_string(ctx, id), ids.left > 0 ? ", " : "");
    return length;
}

int64_t mp_reach_print(dissect_context* ctx, pdu_span value, int)
{
    return mp_reach_nlri_print(ctx, value) ? int64_t{value.left} : -1;
}

int64_t mp_unreach_print(dissect_context* ctx, pdu_span value, int)
{
    return mp_unreach_nlri_print(ctx, value) ? int64_t{value.left} : -1;
}

int64_t extended_community_print(dissect_context* ctx, pdu_span value, int)
{
    return extended_communities_print(ctx, value) ? int64_t{value.left} : -1;
}

// The tunnel identifier's size by tunnel type; 0 for the types left undecoded.
uint32_t pmsi_identifier_size(uint8_t tunnel_type)
{
    switch (tunnel_type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
        return 8;
    case 6:
        return 4;
    default:
        return 0;
    }
}

int64_t pmsi_tunnel_print(dissect_context* ctx, pdu_span attribute, int)
{
    const uint32_t length = attribute.left;
    const uint8_t* fixed = attribute.take(ctx, 5);
    if (fixed == nullptr) {
        invalid_length(ctx);
        return length;
    }
    const uint8_t flags = fixed[0];
    const uint8_t tunnel_type = fixed[1];
    ctx->print(ctx, "\n\t    Tunnel-type %s (%u), Flags [%s], MPLS Label %u",
               value_name_string(pmsi_tunnel_type_names, "Unknown", tunnel_type), tunnel_type,
               flag_names_string(pmsi_flag_names, "none", flags), load_be_u24(fixed + 2) >> 4);
    const uint32_t id_size = pmsi_identifier_size(tunnel_type);
    const uint8_t* id = attribute.take(ctx, id_size);
    if (id == nullptr) {
        ctx->print(ctx, ", ");
        invalid_length(ctx);
        return length;
    }
    switch (tunnel_type) {
    case 1:
        ctx->print(ctx, "\n\t      Extended-Tunnel-ID %s, P2MP-ID 0x%08x", ipaddr_string(ctx, id), load_be_u32(id + 4));
        break;
    case 2:
    case 7:
        ctx->print(ctx, "\n\t      Root-Node %s, LSP-ID 0x%08x", ipaddr_string(ctx, id), load_be_u32(id + 4));
        break;
    case 3:
        ctx->print(ctx, "\n\t      Root-Node %s, P-Group %s", ipaddr_string(ctx, id), ipaddr_string(ctx, id + 4));
        break;
    case 4:
    case 5:
        ctx->print(ctx, "\n\t      Sender %s, P-Group %s", ipaddr_string(ctx, id), ipaddr_string(ctx, id + 4));
        break;
    case 6:
        ctx->print(ctx, "\n\t      Tunnel-Endpoint %s", ipaddr_string(ctx, id));
        break;
    default:
        if (ctx->options.verbose <= 1)
            print_unknown_data(ctx, id, "\n\t      ", attribute.left);
        break;
    }
    return length;
}

int64_t aigp_print(dissect_context* ctx, pdu_span tlvs, int)
{
    const uint32_t length = tlvs.left;
    while (tlvs.left > 2) {
        const uint8_t* header = tlvs.take(ctx, 3);
        const uint8_t type = header[0];
        const uint16_t tlv_length = load_be_u16(header + 1);
        ctx->print(ctx, "\n\t    %s TLV (%u), length %u", value_name_string(aigp_tlv_names, "Unknown", type), type,
                   tlv_length);
        // A length below the header or past the attribute ends the TLVs.
        pdu_span value;
        if (tlv_length < 3 || !tlvs.sub(tlv_length - 3u, &value)) {
            ctx->print(ctx, ", ");
            invalid_length(ctx);
            return length;
        }
        if (type == 1) {
            uint64_t metric;
            if (value.read_be_u64(ctx, &metric)) {
                ctx->print(ctx, ", metric %lu", static_cast<unsigned long>(metric));
            } else {
                ctx->print(ctx, ", ");
                invalid_length(ctx);
            }
        } else if (ctx->options.verbose <= 1) {
            print_unknown_data(ctx, value.p, "\n\t      ", value.left);
        }
    }
    return length;
}

int64_t large_community_print(dissect_context* ctx, pdu_span communities, int)
{
    const uint32_t length = communities.left;
    if (length == 0 || length % 12 != 0) {
        invalid_length(ctx);
        return length;
    }
    ctx->print(ctx, "\n\t    ");
    while (const uint8_t* triple = communities.take(ctx, 12))
        ctx->print(ctx, "%u:%u:%u%s", load_be_u32(triple), load_be_u32(triple + 4), load_be_u32(triple + 8),
                   communities.left > 0 ? ", " : "");
    return 0;
}

int64_t attribute_set_print(dissect_context* ctx, pdu_span set, int depth)
{
    char as_text[as_number_text_size];
    const uint32_t length = set.left;
    // Each field is asked of the set's length before the capture: one the
    // set leaves out is a short attribute, not a cut one.
    const uint8_t* origin = set.take(ctx, 4);
    if (origin == nullptr) {
        invalid_length(ctx);
        return length;
    }
    ctx->print(ctx, "\n\t    Origin AS: %s", as_number_string(ctx, as_text, sizeof as_text, load_be_u32(origin)));
    while (set.left > 0) {
        const uint8_t* header = set.take(ctx, 2);
        if (header == nullptr) {
            ctx->print(ctx, " [path attr too short]");
            return set.left;
        }
        const uint8_t flags = header[0];
        const uint8_t type = header[1];
        const uint32_t length_size = (flags & 0x10) ? 2 : 1;
        const uint8_t* length_field = set.take(ctx, length_size);
        if (length_field == nullptr) {
            ctx->print(ctx, " [path attr too short]");
            return set.left;
        }
        const uint32_t nested_length = length_size == 2 ? load_be_u16(length_field) : length_field[0];
        ctx->print(ctx, "\n\t      %s (%u), length: %u", attribute_type_name(type), type, nested_length);
        if (flags != 0) {
            attribute_flags_print(ctx, flags);
            ctx->print(ctx, "]");
        }
        ctx->print(ctx, ": ");
        pdu_span nested;
        if (!set.sub(nested_length, &nested)) {
            ctx->print(ctx, " [path attr too short]");
            return set.left;
        }
        if (static_cast<uint32_t>(depth) >= attribute_set_max_depth) {
            ctx->print(ctx, "(too many nested levels, not recursing)");
        } else if (!bgp_path_attribute_print(ctx, type, nested, depth + 1)) {
            return -1;
        }
    }
    return 0;
}

int64_t undecoded_attribute_print(dissect_context* ctx, uint8_t type, pdu_span value)
{
    if (!value.available(ctx, value.left))
        return -1;
    ctx->print(ctx, "\n\t    no Attribute %u decoder", type);
    if (ctx->options.verbose <= 1)
        print_unknown_data(ctx, value.p, "\n\t    ", value.left);
    return value.left;
}

struct attribute_row {
    uint8_t type;
    attribute_printer print;
};

constexpr attribute_row attribute_rows[] = {
    {1, origin_print},
    {2, as_path_attribute_print},
    {17, as4_path_attribute_print},
    {3, ipv4_address_print},
    {4, number_print},
    {5, number_print},
    {6, atomic_aggregate_print},
    {7, aggregator_print},
    {8, community_print},
    {9, ipv4_address_print},
    {10, cluster_list_print},
    {14, mp_reach_print},
    {15, mp_unreach_print},
    {16, extended_community_print},
    {18, aggregator4_print},
    {22, pmsi_tunnel_print},
    {26, aigp_print},
    {32, large_community_print},
    {128, attribute_set_print},
};

// Prints the item text of the IPv4 route that opens what is left, or answers
// the decoder's negative result.
int ipv4_route_print(dissect_context* ctx, const pdu_span& routes, bool path_id, uint32_t id)
{
    char text[bgp_prefix_text_size];
    const int used = decode_ipv4_prefix(ctx, routes, text, sizeof text);
    if (used < 0)
        return used;
    print_literal(ctx, "\n\t    ");
    print_string(ctx, text);
    if (path_id)
        ctx->print(ctx, "   Path Id: %u", id);
    return used;
}

} // namespace

uint32_t as_path_as_size(dissect_context* ctx, uint8_t type, pdu_span path)
{
    if (type == 17)
        return 4;
    // Two-byte numbers only when the segments fill the attribute exactly.
    while (path.left > 0) {
        const uint8_t* header = path.take(ctx, 2);
        if (header == nullptr || header[0] == 0 || header[0] > 4 || !path.skip(2 * uint32_t{header[1]}))
            return 4;
    }
    return 2;
}

namespace
{

bool bgp_path_attribute_print_body(dissect_context* ctx, uint8_t type, pdu_span value, int depth)
{
    const attribute_row* found = nullptr;
    for (const attribute_row& row : attribute_rows)
        if (row.type == type)
            found = &row;
    const int64_t left =
        found != nullptr ? found->print(ctx, value, depth) : undecoded_attribute_print(ctx, type, value);
    if (left < 0)
        return false;
    if (ctx->options.verbose >= 2 && left > 0) {
        if (!value.available(ctx, static_cast<uint32_t>(left)))
            return false;
        print_unknown_data(ctx, value.p, "\n\t    ", static_cast<uint32_t>(left));
    }
    return true;
}

} // namespace

bool bgp_path_attribute_print(dissect_context* ctx, uint8_t type, pdu_span value, int depth)
{
    // Attribute sets nest through packet data.
    return print_nested(ctx, [&] { return bgp_path_attribute_print_body(ctx, type, value, depth); });
}

namespace
{

// IPv4 prefix items under their heading, each after a 4-byte path identifier
// when the items of the whole area read that way; false when the message ends
// with the truncation marker. An identifier cut by the area's end is cut as a
// prefix is (nlri_has_path_ids answers yes only for an area that identifiers
// and prefixes fill exactly, so neither happens in a message captured whole).
bool ipv4_routes_print(dissect_context* ctx, pdu_span routes, const char* heading)
{
    const bool path_ids = nlri_has_path_ids(ctx, routes, 32);
    ctx->print(ctx, "%s", heading);
    while (routes.left > 0) {
        uint32_t id = 0;
        if (path_ids && !routes.read_be_u32(ctx, &id))
            return false;
        const int used = ipv4_route_print(ctx, routes, path_ids, id);
        // A prefix longer than the area is as illegal as one longer than 32 bits.
        if (used == -1 || used == -2) {
            ctx->print(ctx, "\n\t    (illegal prefix length)");
            return true;
        }
        if (used < 0 || !routes.skip(static_cast<uint32_t>(used)))
            return false;
    }
    return true;
}

// The withdrawn routes; false when the message ends with the truncation marker.
bool withdrawn_routes_print(dissect_context* ctx, pdu_span routes)
{
    if (routes.left < 2)
        return true;
    return ipv4_routes_print(ctx, routes, "\n\t  Withdrawn routes:");
}

// The attribute area; false when the message ends with the truncation
// marker. A malformed length ends the walk at the end of the area, and the
// routes are still printed.
bool path_attributes_print(dissect_context* ctx, pdu_span area)
{
    const auto too_short = [ctx](const char* text) {
        ctx->print(ctx, "%s", text);
        return true;
    };
    while (area.left > 0) {
        // The area lies inside the message: a field it leaves out is
        // malformed, and the text says so; a field it holds is only ever cut
        // by the capture, which unwinds.
        const uint8_t* header = area.take(ctx, 2);
        if (header == nullptr)
            return too_short("\n\t  [path attrs too short]");
        const uint8_t flags = header[0];
        const uint8_t type = header[1];
        const uint32_t length_size = (flags & 0x10) ? 2 : 1;
        const uint8_t* length_field = area.take(ctx, length_size);
        if (length_field == nullptr)
            return too_short("\n\t  [path attrs too short]");
        const uint32_t value_length = length_size == 2 ? load_be_u16(length_field) : length_field[0];
        ctx->print(ctx, "\n\t  %s (%u), length: %u", attribute_type_name(type), type, value_length);
        if (flags != 0) {
            attribute_flags_print(ctx, flags);
            ctx->print(ctx, "]: ");
        }
        pdu_span value;
        if (!area.sub(value_length, &value))
            return too_short(" [path attrs too short]");
        if (!bgp_path_attribute_print(ctx, type, value, 0))
            return false;
    }
    return true;
}

} // namespace

// The message is captured whole: its parts are bounded by its length alone,
// and a length field or area that runs past it is malformed, not cut.
void bgp_update_message_print(dissect_context* ctx, pdu_span message)
{
    uint16_t withdrawn_length;
    pdu_span withdrawn;
    if (!message.skip(19) || !message.read_be_u16(ctx, &withdrawn_length) ||
        !message.sub(withdrawn_length, &withdrawn)) {
        print_invalid_marker(ctx);
        return;
    }
    if (!withdrawn_routes_print(ctx, withdrawn)) {
        print_truncation_marker(ctx);
        return;
    }
    uint16_t attributes_length;
    if (!message.read_be_u16(ctx, &attributes_length)) {
        print_invalid_marker(ctx);
        return;
    }
    if (withdrawn_length == 0 && attributes_length == 0 && message.left == 0) {
        ctx->print(ctx, "\n\t  End-of-Rib Marker (empty NLRI)");
        return;
    }
    pdu_span attributes;
    if (!message.sub(attributes_length, &attributes)) {
        print_invalid_marker(ctx);
        return;
    }
    if (!path_attributes_print(ctx, attributes) ||
        (message.left > 0 && !ipv4_routes_print(ctx, message, "\n\t  Updated routes:")))
        print_truncation_marker(ctx);
}
