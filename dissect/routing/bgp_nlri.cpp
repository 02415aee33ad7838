// BGP multiprotocol reachability (attributes 14 and 15): the AFI/SAFI pairs
// with a decoder, the next hops, the SNPAs, path identifier detection and the
// NLRI decoders that only this dispatch uses (MDT, multicast VPN, route-target
// membership, layer-2 VPN).

#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"
#include "dissect/routing/bgp_internal.h"
#include "dissect/routing/bgp_prefix.h"

const value_name bgp_safi_names[] = {
    {0, "Reserved"},
    {1, "Unicast"},
    {2, "Multicast"},
    {3, "Unicast+Multicast"},
    {4, "labeled Unicast"},
    {64, "Tunnel"},
    {65, "VPLS"},
    {66, "MDT"},
    {70, "EVPN"},
    {128, "labeled VPN Unicast"},
    {129, "labeled VPN Multicast"},
    {130, "labeled VPN Unicast+Multicast"},
    {132, "Route Target Routing Information"},
    {5, "Multicast VPN"},
    {0, nullptr},
};

namespace
{

constexpr value_name mvpn_route_type_names[] = {
    {1, "Intra-AS I-PMSI"}, {2, "Inter-AS I-PMSI"},  {3, "S-PMSI"},           {4, "Intra-AS Segment-Leaf"},
    {5, "Source-Active"},   {6, "Shared Tree Join"}, {7, "Source Tree Join"}, {0, nullptr},
};

enum class next_hop_form { ipv4, ipv6, rd_ipv4, rd_ipv6, nsap, rd_nsap };

// Decodes one item from the span of what is left of the NLRI.
using item_decoder = int (*)(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size);

// Which path identifier flag applies to a pair's items.
enum class path_ids { none, ipv4, ipv6 };

struct afi_safi_row {
    uint16_t afi;
    uint8_t safi;
    next_hop_form next_hop;
    item_decoder decode;
    const char* illegal_text; // none: the decoder prints its own lines
    path_ids ids;
};

int route_target_item(dissect_context* ctx, const pdu_span& item, char*, size_t)
{
    return decode_route_target_nlri(ctx, item);
}

constexpr const char* illegal_prefix = "\n\t    (illegal prefix length)";
constexpr const char* illegal_length = "\n\t    (illegal length)";

constexpr afi_safi_row afi_safi_rows[] = {
    {1, 1, next_hop_form::ipv4, decode_ipv4_prefix, illegal_prefix, path_ids::ipv4},
    {1, 2, next_hop_form::ipv4, decode_ipv4_prefix, illegal_prefix, path_ids::ipv4},
    {1, 3, next_hop_form::ipv4, decode_ipv4_prefix, illegal_prefix, path_ids::ipv4},
    {1, 4, next_hop_form::ipv4, decode_labeled_ipv4_prefix, illegal_prefix, path_ids::none},
    {1, 5, next_hop_form::ipv4, decode_mvpn_nlri, illegal_prefix, path_ids::none},
    {1, 66, next_hop_form::ipv4, decode_mdt_nlri, illegal_prefix, path_ids::none},
    {1, 128, next_hop_form::rd_ipv4, decode_labeled_vpn_ipv4_prefix, illegal_prefix, path_ids::none},
    {1, 129, next_hop_form::rd_ipv4, decode_labeled_vpn_ipv4_prefix, illegal_prefix, path_ids::none},
    {1, 130, next_hop_form::rd_ipv4, decode_labeled_vpn_ipv4_prefix, illegal_prefix, path_ids::none},
    {1, 132, next_hop_form::ipv4, route_target_item, nullptr, path_ids::none}, // prints its own lines
    {2, 1, next_hop_form::ipv6, decode_ipv6_prefix, illegal_prefix, path_ids::ipv6},
    {2, 2, next_hop_form::ipv6, decode_ipv6_prefix, illegal_prefix, path_ids::ipv6},
    {2, 3, next_hop_form::ipv6, decode_ipv6_prefix, illegal_prefix, path_ids::ipv6},
    {2, 4, next_hop_form::ipv6, decode_labeled_ipv6_prefix, illegal_prefix, path_ids::none},
    {2, 128, next_hop_form::rd_ipv6, decode_labeled_vpn_ipv6_prefix, illegal_prefix, path_ids::none},
    {2, 129, next_hop_form::rd_ipv6, decode_labeled_vpn_ipv6_prefix, illegal_prefix, path_ids::none},
    {2, 130, next_hop_form::rd_ipv6, decode_labeled_vpn_ipv6_prefix, illegal_prefix, path_ids::none},
    {3, 1, next_hop_form::nsap, decode_nsap_prefix, illegal_prefix, path_ids::none},
    {3, 2, next_hop_form::nsap, decode_nsap_prefix, illegal_prefix, path_ids::none},
    {3, 3, next_hop_form::nsap, decode_nsap_prefix, illegal_prefix, path_ids::none},
    {3, 128, next_hop_form::rd_nsap, decode_labeled_vpn_nsap_prefix, illegal_prefix, path_ids::none},
    {3, 129, next_hop_form::rd_nsap, decode_labeled_vpn_nsap_prefix, illegal_prefix, path_ids::none},
    {3, 130, next_hop_form::rd_nsap, decode_labeled_vpn_nsap_prefix, illegal_prefix, path_ids::none},
    {25, 65, next_hop_form::ipv4, decode_l2vpn_nlri, illegal_length, path_ids::none},
    {196, 128, next_hop_form::ipv4, decode_l2vpn_nlri, illegal_length, path_ids::none},
    {196, 129, next_hop_form::ipv4, decode_l2vpn_nlri, illegal_length, path_ids::none},
    {196, 130, next_hop_form::ipv4, decode_l2vpn_nlri, illegal_length, path_ids::none},
};

const afi_safi_row* afi_safi_find(uint16_t afi, uint8_t safi)
{
    for (const afi_safi_row& row : afi_safi_rows)
        if (row.afi == afi && row.safi == safi)
            return &row;
    return nullptr;
}

enum class next_hop_end { printed, too_short, not_captured };

// Prints one next-hop entry taken from the hops; too_short when fewer bytes
// are left than the form needs.
next_hop_end next_hop_entry_print(dissect_context* ctx, next_hop_form form, pdu_span& hops)
{
    char rd_text[route_distinguisher_text_size];
    const uint8_t* q;
    switch (form) {
    case next_hop_form::ipv4:
        if ((q = hops.take(ctx, 4)) == nullptr)
            return next_hop_end::too_short;
        ctx->print(ctx, "%s", ipaddr_string(ctx, q));
        return next_hop_end::printed;
    case next_hop_form::ipv6:
        if ((q = hops.take(ctx, 16)) == nullptr)
            return next_hop_end::too_short;
        ctx->print(ctx, "%s", ip6addr_string(ctx, q));
        return next_hop_end::printed;
    case next_hop_form::rd_ipv4:
        if ((q = hops.take(ctx, 12)) == nullptr)
            return next_hop_end::too_short;
        ctx->print(ctx, "RD: %s, %s", route_distinguisher_string(ctx, q, rd_text), ipaddr_string(ctx, q + 8));
        return next_hop_end::printed;
    case next_hop_form::rd_ipv6:
        if ((q = hops.take(ctx, 24)) == nullptr)
            return next_hop_end::too_short;
        ctx->print(ctx, "RD: %s, %s", route_distinguisher_string(ctx, q, rd_text), ip6addr_string(ctx, q + 8));
        return next_hop_end::printed;
    case next_hop_form::nsap: {
        const uint32_t n = hops.left;
        ctx->print(ctx, "%s", isonsap_string(ctx, hops.take(ctx, n), n));
        return next_hop_end::printed;
    }
    case next_hop_form::rd_nsap:
        break;
    }
    // The RD and an NSAP of the rest of the field.
    if (!hops.fits(9))
        return next_hop_end::too_short;
    const uint32_t n = hops.left;
    if ((q = hops.take_available(ctx, n)) == nullptr)
        return next_hop_end::not_captured;
    ctx->print(ctx, "RD: %s, %s", route_distinguisher_string(ctx, q, rd_text), isonsap_string(ctx, q + 8, n - 8));
    // NSAPs that carry an IPv4 or IPv6 address say so in their first bytes;
    // one too short for its address is not read past the field.
    const uint32_t address_at = n >= 12 && load_be_u32(q + 8) == 0x47000601 ? 12
                                : n >= 11 && load_be_u24(q + 8) == 0x350000 ? 11
                                                                            : 0;
    const uint32_t address_size = address_at == 12 ? 4 : 16;
    if (address_at != 0 && n < address_at + address_size)
        ctx->print(ctx, ", invalid len");
    else if (address_at == 12)
        ctx->print(ctx, " = %s", ipaddr_string(ctx, q + 12));
    else if (address_at == 11)
        ctx->print(ctx, " = %s", ip6addr_string(ctx, q + 11));
    return next_hop_end::printed;
}

// The next-hop field; false when the caller is to report truncation.
bool next_hops_print(dissect_context* ctx, next_hop_form form, pdu_span hops)
{
    ctx->print(ctx, "\n\t    nexthop: ");
    for (bool first = true; hops.left > 0; first = false) {
        if (!first)
            ctx->print(ctx, ", ");
        const next_hop_end end = next_hop_entry_print(ctx, form, hops);
        if (end == next_hop_end::not_captured)
            return false;
        if (end == next_hop_end::too_short) {
            ctx->print(ctx, "invalid len");
            break;
        }
    }
    return true;
}

// The NLRI items to the end of the attribute; false when the caller is to
// report truncation. An item that claims more than is left ends the walk
// after the text of an illegal one, or silently where its decoder says so.
bool nlri_walk(dissect_context* ctx, uint16_t afi, uint8_t safi, pdu_span nlri)
{
    char text[bgp_prefix_text_size];
    const bool ipv4_ids = nlri_has_path_ids(ctx, nlri, 32);
    const bool ipv6_ids = nlri_has_path_ids(ctx, nlri, 128);
    while (nlri.left > 0) {
        // Each item is bounded by what is left of the attribute.
        const int used = decode_nlri_by_afi_safi(ctx, afi, safi, nlri, text, sizeof text, ipv4_ids, ipv6_ids);
        if (used < 0 || !nlri.skip(static_cast<uint32_t>(used)))
            break;
    }
    return true;
}

} // namespace

int mp_afi_safi_print(dissect_context* ctx, pdu_span attribute, uint16_t* afi, uint8_t* safi)
{
    const uint8_t* p = attribute.p; // the caller saw the three bytes captured
    *afi = load_be_u16(p);
    *safi = p[2];
    ctx->print(ctx, "\n\t    AFI: %s (%u), %sSAFI: %s (%u)",
               value_name_string(address_family_names, "Unknown AFI", *afi), *afi,
               *safi > 128 ? "vendor specific " : "", value_name_string(bgp_safi_names, "Unknown SAFI", *safi), *safi);
    if (afi_safi_find(*afi, *safi) != nullptr)
        return 0;
    if (!attribute.available(ctx, attribute.left))
        return -2;
    ctx->print(ctx, "\n\t    no AFI %u / SAFI %u decoder", *afi, *safi);
    if (ctx->options.verbose <= 1)
        print_unknown_data(ctx, p, "\n\t    ", attribute.left);
    return -1;
}

namespace
{

// The AFI and SAFI that open attributes 14 and 15, which the attribute moves
// past. Where the NLRI are not to be walked, `answer` is what the
// attribute's printer answers.
struct mp_attribute_head {
    bool walk;
    bool answer;
    uint16_t afi;
    uint8_t safi;
};

mp_attribute_head mp_attribute_start(dissect_context* ctx, pdu_span& attribute)
{
    mp_attribute_head head{false, false, 0, 0};
    if (!attribute.fits(3)) {
        ctx->print(ctx, "invalid len");
        head.answer = true;
        return head;
    }
    if (!attribute.available(ctx, 3))
        return head;
    const int supported = mp_afi_safi_print(ctx, attribute, &head.afi, &head.safi);
    head.walk = supported == 0;
    head.answer = supported == -1;
    (void)attribute.skip(3); // the three bytes were seen above
    return head;
}

// A field of the attribute that its length leaves out ends it, as an
// invalid one: the message is captured whole, so nothing there is cut.
bool attribute_too_short(dissect_context* ctx)
{
    ctx->print(ctx, ", invalid len");
    return true;
}

} // namespace

bool mp_reach_nlri_print(dissect_context* ctx, pdu_span attribute)
{
    const mp_attribute_head head = mp_attribute_start(ctx, attribute);
    if (!head.walk)
        return head.answer;
    const afi_safi_row* row = afi_safi_find(head.afi, head.safi);

    uint8_t next_hop_length;
    pdu_span next_hops;
    if (!attribute.read_u8(ctx, &next_hop_length) || !attribute.sub(next_hop_length, &next_hops))
        return attribute_too_short(ctx);
    if (next_hop_length > 0 && !next_hops_print(ctx, row->next_hop, next_hops))
        return false;
    ctx->print(ctx, ", nh-length: %u", next_hop_length);

    uint8_t snpa_count;
    if (!attribute.read_u8(ctx, &snpa_count))
        return attribute_too_short(ctx);
    if (snpa_count == 0) {
        ctx->print(ctx, ", no SNPA");
    } else {
        ctx->print(ctx, "\n\t    %u SNPA", snpa_count);
        for (uint32_t i = 0; i < snpa_count; ++i) {
            uint8_t snpa_length;
            if (!attribute.read_u8(ctx, &snpa_length))
                return attribute_too_short(ctx);
            ctx->print(ctx, "\n\t      %u bytes", snpa_length);
            if (!attribute.skip(snpa_length))
                return attribute_too_short(ctx);
        }
    }
    return nlri_walk(ctx, head.afi, head.safi, attribute);
}

bool mp_unreach_nlri_print(dissect_context* ctx, pdu_span attribute)
{
    const mp_attribute_head head = mp_attribute_start(ctx, attribute);
    if (!head.walk)
        return head.answer;
    if (attribute.left == 0)
        ctx->print(ctx, "\n\t      End-of-Rib Marker (empty NLRI)");
    return nlri_walk(ctx, head.afi, head.safi, attribute);
}

bool nlri_has_path_ids(dissect_context* ctx, pdu_span nlri, uint32_t max_bits)
{
    if (nlri.left <= 4)
        return false;
    // The guess reads only captured bytes and never unwinds: a byte is
    // there while more than this much of the area is left.
    const uint32_t not_captured = nlri.left - nlri.captured(ctx);
    // As if every prefix came after a 4-byte path identifier; one with no
    // length after it does not fill the area. A length the capture ends
    // before leaves it to the reading below.
    pdu_span with_ids = nlri;
    while (with_ids.left > 0) {
        if (!with_ids.skip(4) || with_ids.left == 0)
            return false;
        if (with_ids.left <= not_captured)
            break;
        const uint8_t bits = with_ids.p[0];
        if (bits > max_bits || !with_ids.skip(1 + (bits + 7u) / 8))
            return false;
    }
    // As if there were none: identifiers show as zero or impossible lengths,
    // or as a prefix past the area's end.
    pdu_span plain = nlri;
    while (plain.left > not_captured) {
        const uint8_t bits = plain.p[0];
        if (bits == 0 || bits > max_bits || !plain.skip(1 + (bits + 7u) / 8))
            return true;
    }
    return false;
}

int decode_nlri_by_afi_safi(dissect_context* ctx, uint16_t afi, uint8_t safi, pdu_span item, char* buffer, size_t size,
                            bool ipv4_path_ids, bool ipv6_path_ids)
{
    const afi_safi_row* row = afi_safi_find(afi, safi);
    if (row == nullptr)
        return -3;
    const bool with_id = (row->ids == path_ids::ipv4 && ipv4_path_ids) || (row->ids == path_ids::ipv6 && ipv6_path_ids);
    uint32_t id = 0;
    if (with_id && !item.read_be_u32(ctx, &id)) {
        ctx->print(ctx, "%s", row->illegal_text);
        return -1;
    }
    int used = row->decode(ctx, item, buffer, size);
    if (used == -3)
        return used;
    // The message is captured whole: an item too short for its fields is
    // malformed, and is told as an illegal one is.
    if (used == -2)
        used = -1;
    // Route-target membership prints its own lines.
    if (row->illegal_text != nullptr) {
        if (used == -1)
            ctx->print(ctx, "%s", row->illegal_text);
        else
            ctx->print(ctx, "\n\t      %s", buffer);
    }
    if (with_id) {
        ctx->print(ctx, "   Path Id: %u", id);
        if (used > 0)
            used += 4;
    }
    return used;
}

int decode_mdt_nlri(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size)
{
    pdu_span route = item;
    uint8_t length_byte;
    if (!route.read_u8(ctx, &length_byte) || length_byte != 128)
        return -1;
    const uint8_t* fields = route.take(ctx, 16);
    if (fields == nullptr)
        return -2;
    char rd_text[route_distinguisher_text_size];
    const char* rd = route_distinguisher_string(ctx, fields, rd_text);
    const char* vpn_address = ipaddr_string(ctx, fields + 8);
    const char* group = ipaddr_string(ctx, fields + 12);
    snprintf(buffer, size, "RD: %s, VPN IP Address: %s, MC Group Address: %s", rd, vpn_address, group);
    return 17;
}

const char* vpn_address_string(dissect_context* ctx, const uint8_t* p, uint32_t bits,
                               char (&text)[vpn_address_text_size])
{
    switch (bits) {
    case 32:
        snprintf(text, sizeof text, "%s", fetch_ipaddr_string(ctx, p));
        break;
    case 128:
        snprintf(text, sizeof text, "%s", fetch_ip6addr_string(ctx, p));
        break;
    default:
        snprintf(text, sizeof text, "bogus address length %u", bits);
        break;
    }
    return text;
}

uint32_t multicast_source_group_append(dissect_context* ctx, pdu_span route, char* buffer, size_t size)
{
    char address_text[vpn_address_text_size];
    bgp_text text(buffer, size, true);
    pdu_span rest = route;
    uint8_t source_bits;
    const uint8_t* source;
    if (!rest.read_u8(ctx, &source_bits) || (source = rest.take(ctx, source_bits / 8)) == nullptr)
        return 0;
    if (source_bits != 0)
        text.append(", Source %s", vpn_address_string(ctx, source, source_bits, address_text));
    uint8_t group_bits;
    pdu_span after_source = rest;
    const uint8_t* group;
    if (rest.read_u8(ctx, &group_bits) && (group = rest.take(ctx, group_bits / 8)) != nullptr) {
        if (group_bits != 0)
            text.append(", Group %s", vpn_address_string(ctx, group, group_bits, address_text));
        return route.left - rest.left;
    }
    return route.left - after_source.left;
}

int decode_mvpn_nlri(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size)
{
    char address_text[vpn_address_text_size];
    char rd_text[route_distinguisher_text_size];
    char as_text[as_number_text_size];
    pdu_span rest = item;
    const uint8_t* head = rest.take(ctx, 2);
    if (head == nullptr)
        return -2;
    const uint8_t route_type = head[0];
    const uint8_t route_length = head[1];
    // Every field lies inside the route length, and the route inside what
    // is left: one that runs past either would be read from the next item.
    pdu_span route;
    if (!rest.sub(route_length, &route))
        return -2;
    bgp_text text(buffer, size, false);
    text.append("Route-Type: %s (%u), length: %u", value_name_string(mvpn_route_type_names, "Unknown", route_type),
                route_type, route_length);
    const uint8_t* fields;
    switch (route_type) {
    case 1:
        if ((fields = route.take(ctx, 8)) == nullptr)
            return -2;
        text.append(", RD: %s", route_distinguisher_string(ctx, fields, rd_text));
        text.append(", Originator %s", vpn_address_string(ctx, route.p, route.left * 8, address_text));
        break;
    case 2:
        if ((fields = route.take(ctx, 12)) == nullptr)
            return -2;
        text.append(", RD: %s, Source-AS %s", route_distinguisher_string(ctx, fields, rd_text),
                    as_number_string(ctx, as_text, sizeof as_text, load_be_u32(fields + 8)));
        break;
    case 3: {
        if ((fields = route.take(ctx, 8)) == nullptr)
            return -2;
        text.append(", RD: %s", route_distinguisher_string(ctx, fields, rd_text));
        const uint32_t used = multicast_source_group_append(ctx, route, buffer, size);
        text.refresh();
        // The originator fills what the route length leaves after the fields.
        if (used == 0 || !route.skip(used) || !route.has(ctx, route.left))
            return -2;
        text.append(", Originator %s", vpn_address_string(ctx, route.p, route.left * 8, address_text));
        break;
    }
    case 5:
        if ((fields = route.take(ctx, 8)) == nullptr)
            return -2;
        text.append(", RD: %s", route_distinguisher_string(ctx, fields, rd_text));
        if (multicast_source_group_append(ctx, route, buffer, size) == 0)
            return -2;
        break;
    case 6:
    case 7:
        if ((fields = route.take(ctx, 12)) == nullptr)
            return -2;
        text.append(", RD: %s, Source-AS %s", route_distinguisher_string(ctx, fields, rd_text),
                    as_number_string(ctx, as_text, sizeof as_text, load_be_u32(fields + 8)));
        if (multicast_source_group_append(ctx, route, buffer, size) == 0)
            return -2;
        break;
    default:
        break;
    }
    return route_length + 2;
}

const char* route_target_prefix_string(dissect_context* ctx, const uint8_t* copy, uint32_t bits,
                                       char (&text)[route_target_text_size])
{
    char hex[20];
    char as_text[as_number_text_size];
    if (bits == 0) {
        snprintf(text, sizeof text, "route-target: 0:0/0");
        return text;
    }
    const uint32_t n = (bits + 7) / 8;
    bgp_text hex_text(hex, sizeof hex, false);
    for (uint32_t i = 0; i < n; ++i)
        hex_text.append("%02x%s", copy[i], (i % 2 == 1 && i + 1 != n) ? " " : "");
    const int length = static_cast<int>(bits);
    if (bits < 16) {
        snprintf(text, sizeof text, "route-target: partial-type: (%s/%d)", hex, length);
        return text;
    }
    const uint16_t type = load_be_u16(copy);
    switch (type) {
    case 0x0002:
        snprintf(text, sizeof text, "route-target: %u:%u/%d (%s)", load_be_u16(copy + 2), load_be_u32(copy + 4), length,
                 hex);
        break;
    case 0x0102:
        snprintf(text, sizeof text, "route-target: %u.%u.%u.%u:%u/%d (%s)", copy[2], copy[3], copy[4], copy[5],
                 load_be_u16(copy + 6), length, hex);
        break;
    case 0x0202:
        snprintf(text, sizeof text, "route-target: %s:%u/%d (%s)",
                 as_number_string(ctx, as_text, sizeof as_text, load_be_u32(copy + 2)), load_be_u16(copy + 6), length,
                 hex);
        break;
    default:
        snprintf(text, sizeof text, "route target: unknown-type(%04x) (%s/%d)", type, hex, length);
        break;
    }
    return text;
}

int decode_route_target_nlri(dissect_context* ctx, const pdu_span& item)
{
    char as_text[as_number_text_size];
    pdu_span rest = item;
    uint8_t plen;
    if (!rest.read_u8(ctx, &plen))
        return -2;
    if (plen == 0) {
        ctx->print(ctx, "\n\t      default route target");
        return 1;
    }
    const uint32_t bits = plen - 32u;
    const uint32_t n = (bits + 7) / 8;
    // A target past what is left is as illegal as one longer than 64 bits.
    const uint8_t* fields;
    if (plen < 32 || bits > 64 || (fields = rest.take(ctx, 4 + n)) == nullptr) {
        ctx->print(ctx, "\n\t      (illegal prefix length)");
        return -1;
    }
    as_number_string(ctx, as_text, sizeof as_text, load_be_u32(fields));
    uint8_t target[8] = {};
    memcpy(target, fields + 4, n);
    if (bits % 8 != 0)
        target[n - 1] &= static_cast<uint8_t>((0xff00 >> (bits % 8)) & 0xff);
    char target_text[route_target_text_size];
    ctx->print(ctx, "\n\t      origin AS: %s, %s", as_text, route_target_prefix_string(ctx, target, bits, target_text));
    return static_cast<int>(n + 5);
}

int decode_l2vpn_nlri(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size)
{
    char rd_text[route_distinguisher_text_size];
    pdu_span rest = item;
    uint16_t nlri_length;
    pdu_span nlri;
    if (!rest.read_be_u16(ctx, &nlri_length) || !rest.sub(nlri_length, &nlri))
        return -2;
    bgp_text text(buffer, size, false);
    if (nlri_length == 12) {
        const uint8_t* fields = nlri.take_available(ctx, 12);
        if (fields == nullptr)
            return -2;
        text.append("RD: %s, BGPNH: %s", route_distinguisher_string(ctx, fields, rd_text),
                    ipaddr_string(ctx, fields + 8));
        return 14;
    }
    if (nlri_length < 18)
        return -2;
    const uint8_t* fields = nlri.take_available(ctx, 15);
    if (fields == nullptr)
        return -2;
    text.append("RD: %s, CE-ID: %u, Label-Block Offset: %u, Label Base %u",
                route_distinguisher_string(ctx, fields, rd_text), load_be_u16(fields + 8), load_be_u16(fields + 10),
                load_be_u24(fields + 12) >> 4);
    const int done = nlri_length + 2;
    // TLVs follow the fixed part, to the end the NLRI length gives.
    pdu_span tlvs = nlri;
    while (tlvs.left > 0) {
        const uint8_t* tlv = tlvs.take(ctx, 3);
        if (tlv == nullptr) {
            text.append("\n\t\tran past the end");
            return done;
        }
        const uint8_t type = tlv[0];
        const uint16_t tlv_bits = load_be_u16(tlv + 1);
        const uint32_t n = (tlv_bits + 7u) / 8;
        if (type == 1) {
            text.append("\n\t\tcircuit status vector (%u) length: %u: 0x", type, tlv_bits);
            for (uint32_t i = 0; i < n; ++i) {
                if (!tlvs.fits(1)) {
                    text.append(" (ran past the end)");
                    return done;
                }
                // A byte not captured: the caller reports truncation.
                const uint8_t* byte = tlvs.take_available(ctx, 1);
                if (byte == nullptr)
                    return -2;
                text.append("%02x", *byte);
            }
        } else {
            text.append("\n\t\tunknown TLV #%u, length: %u", type, tlv_bits);
            if (!tlvs.skip(n)) {
                text.append(" (ran past the end)");
                return done;
            }
        }
    }
    return done;
}
