// OSPFv2 link-state advertisements: the header of Database Description and
// Acknowledgment lists and the whole LSAs of Update packets.
#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/routing/ospf_internal.h"

const value_name ospf_option_names[] = {
    {0x01, "MultiTopology"},  {0x02, "External"}, {0x04, "Multicast"}, {0x08, "NSSA"}, {0x10, "LLS"},
    {0x20, "Demand Circuit"}, {0x40, "Opaque"},   {0x80, "Up/Down"},   {0, nullptr},
};

// Every LSA header and every Hello and DD packet prints its options: their
// texts by value, made once.
std::string_view ospf_options_text(uint8_t options)
{
    struct options_text {
        uint8_t length;
        char text[95]; // all eight names take 78 bytes
    };
    static const std::array<options_text, 256> texts = [] {
        std::array<options_text, 256> a{};
        for (uint32_t options = 0; options < a.size(); ++options) {
            char text[1024];
            const char* end = append_flag_names(text_builder(text), ospf_option_names, "none", options).at;
            const auto length = static_cast<size_t>(end - text);
            a[options].length = static_cast<uint8_t>(std::min(length, sizeof a[options].text));
            memcpy(a[options].text, text, a[options].length);
        }
        return a;
    }();
    return {texts[options].text, texts[options].length};
}

const value_name ospf_lsa_type_names[] = {
    {1, "Router"},
    {2, "Network"},
    {3, "Summary"},
    {4, "ASBR Summary"},
    {5, "External"},
    {6, "Multicast Group"},
    {7, "NSSA"},
    {9, "Link Local Opaque"},
    {10, "Area Local Opaque"},
    {11, "Domain Wide Opaque"},
    {0, nullptr},
};

const value_name ospf_opaque_type_names[] = {
    {1, "Traffic Engineering"},
    {3, "Graceful restart"},
    {4, "Router Information"},
    {0, nullptr},
};

namespace
{

constexpr uint32_t lsa_header_length = 20;

const value_name ospf_router_flag_names[] = {
    {0x01, "ABR"}, {0x02, "ASBR"}, {0x04, "Virtual"}, {0x08, "Wildcard"}, {0x10, "Nt"}, {0x80, "Host"}, {0, nullptr},
};

constexpr value_name ospf_topology_names[] = {
    {0, "default"},
    {1, "multicast"},
    {2, "management"},
    {0, nullptr},
};

// "\n\t\ttopology %s (%u", the start of every metric line.
constexpr size_t topology_text_most =
    sizeof "\n\t\ttopology  (" - 1 + longest_value_text(ospf_topology_names, "Unknown") + 10;
text_builder append_topology(text_builder t, uint32_t tos)
{
    t.literal("\n\t\ttopology ").string(value_name_string(ospf_topology_names, "Unknown", tos));
    return t.literal(" (").decimal(tos);
}

bool is_opaque(uint8_t ls_type)
{
    return ls_type >= 9 && ls_type <= 11;
}

// What an LSA body printer tells ospf2_lsa_print.
enum class body_end {
    normal,    // the body was printed (and is dumped above -v)
    ended,     // the LSA's own output stopped; no dump
    truncated, // the LSA is not captured: the Update ends
};

// A field the LSA's length leaves out: the LSA is invalid and ends, unless
// the capture ends before the LSA does.
body_end lsa_cut_short(dissect_context* ctx, pdu_span rest)
{
    if (!field_available(ctx, rest.p, rest.left))
        return body_end::truncated;
    print_invalid_marker(ctx);
    return body_end::ended;
}

// "\n\t\ttopology %s (%u)<between>%u", one line per metric of every LSA.
template <size_t N>
void topology_metric_print(dissect_context* ctx, uint32_t tos, const char (&between)[N], uint32_t metric)
{
    char text[topology_text_most + N - 1 + 10];
    print_composed(ctx, text, append_topology(text_builder(text), tos).literal(between).decimal(metric));
}

// The link's own metric (topology 0) from the word of its type, then one
// per TOS entry, as many as the LSA holds: each is asked of the capture as
// it prints.
void ospf2_link_metrics_print(dissect_context* ctx, pdu_span metrics)
{
    for (uint32_t i = 0; const uint8_t* entry = metrics.take(ctx, 4); ++i)
        topology_metric_print(ctx, i == 0 ? 0 : entry[0], "), metric ", load_be_u16(entry + 2));
}

// By link type, the texts before the link ID and before the link data.
struct router_link_text {
    std::string_view before_id;
    std::string_view before_data;
};
constexpr router_link_text router_link_texts[] = {
    {},
    {"\n\t      Neighbor Router-ID: ", ", Interface Address: "},
    {"\n\t      Neighbor Network-ID: ", ", Interface Address: "},
    {"\n\t      Stub Network: ", ", Mask: "},
    {"\n\t      Virtual Link: Neighbor Router-ID: ", ", Interface Address: "},
};

// Each is given the LSA's header (captured whole) and its body, as long as
// the header's length says.
body_end router_lsa_print(dissect_context* ctx, const uint8_t*, pdu_span body)
{
    // The flags print before the LSA's length is asked for the link count.
    const uint8_t* head = body.p;
    if (!body.has(ctx, 1))
        return lsa_cut_short(ctx, body);
    char text[1100];
    text_builder t(text);
    t = append_flag_names(t.literal("\n\t    Router LSA Options: ["), ospf_router_flag_names, "none", head[0]);
    print_composed(ctx, text, t.character(']'));
    if (!body.skip(4))
        return lsa_cut_short(ctx, body);
    // The first link is asked of the capture even when there is none, as
    // far as the LSA's length reaches; that holds the link count too.
    if (!field_available(ctx, body.p, body.left < 12 ? body.left : 12))
        return body_end::truncated;
    const uint32_t links = load_be_u16(head + 2);
    // The link count bounds the walk, and a link the LSA's length cuts ends it.
    for (uint32_t i = 0; i < links; ++i) {
        const uint8_t* link = body.p;
        if (!body.has(ctx, 12))
            return lsa_cut_short(ctx, body);
        const uint8_t type = link[8];
        if (type == 0 || type >= std::size(router_link_texts)) {
            ctx->print(ctx, "\n\t      Unknown Router Link Type (%u)", type);
            return body_end::ended;
        }
        const router_link_text& texts = router_link_texts[type];
        print_text(ctx, texts.before_id.data(), texts.before_id.size());
        print_string(ctx, ipaddr_string(ctx, link));
        print_text(ctx, texts.before_data.data(), texts.before_data.size());
        print_string(ctx, ipaddr_string(ctx, link + 4));
        const uint32_t tos_count = link[9];
        const uint32_t link_size = 12 + 4 * tos_count;
        const uint32_t tos_held = body.fits(link_size) ? tos_count : (body.left - 12) / 4;
        ospf2_link_metrics_print(ctx, {link + 8, 4 + 4 * tos_held});
        if (!body.skip(link_size))
            return lsa_cut_short(ctx, body);
    }
    return body_end::normal;
}

// The mask line of network, summary, external and NSSA LSAs, taken off the body;
// normal when printed. Inline: a call per LSA shows on the Update path.
[[gnu::always_inline]] inline body_end mask_print(dissect_context* ctx, pdu_span& body)
{
    const uint8_t* mask = body.take(ctx, 4);
    if (mask == nullptr)
        return lsa_cut_short(ctx, body);
    print_literal(ctx, "\n\t    Mask ");
    print_string(ctx, ipaddr_string(ctx, mask));
    return body_end::normal;
}

body_end network_lsa_print(dissect_context* ctx, const uint8_t*, pdu_span body)
{
    if (const body_end end = mask_print(ctx, body); end != body_end::normal)
        return end;
    print_literal(ctx, "\n\t    Connected Routers:");
    for (pdu_span entry; ospf_next_entry(ctx, body, 4, &entry);) {
        const char* router = ipaddr_string(ctx, entry.at(ctx, 0, 4));
        print_literal(ctx, "\n\t      ");
        print_string(ctx, router);
    }
    return body_end::normal;
}

// The first entry is asked of the capture, as far as the LSA's length
// reaches; false when it is not captured.
bool first_entry_captured(dissect_context* ctx, pdu_span entries)
{
    return field_available(ctx, entries.p, entries.left < 4 ? entries.left : 4);
}

// Summary and ASBR-summary metrics after the mask: one word per topology.
body_end summary_metrics_print(dissect_context* ctx, pdu_span metrics)
{
    if (!first_entry_captured(ctx, metrics))
        return body_end::truncated;
    for (pdu_span metric; ospf_next_entry(ctx, metrics, 4, &metric);) {
        const uint32_t word = load_be_u32(metric.at(ctx, 0, 4));
        const uint32_t tos = (word >> 24) & 0x7f;
        topology_metric_print(ctx, tos, ") metric ", word & 0xffffff);
    }
    return body_end::normal;
}

body_end summary_lsa_print(dissect_context* ctx, const uint8_t*, pdu_span body)
{
    if (const body_end end = mask_print(ctx, body); end != body_end::normal)
        return end;
    return summary_metrics_print(ctx, body);
}

// The mask is not printed; a body too short for it holds no metrics.
body_end asbr_summary_lsa_print(dissect_context* ctx, const uint8_t*, pdu_span body)
{
    if (!body.skip(4))
        return body_end::normal;
    return summary_metrics_print(ctx, body);
}

body_end external_lsa_print(dissect_context* ctx, const uint8_t*, pdu_span body)
{
    if (const body_end end = mask_print(ctx, body); end != body_end::normal)
        return end;
    if (!first_entry_captured(ctx, body))
        return body_end::truncated;
    for (pdu_span entry; ospf_next_entry(ctx, body, 12, &entry);) {
        const uint32_t word = load_be_u32(entry.at(ctx, 0, 4));
        const uint32_t tos = (word >> 24) & 0x7f;
        const uint32_t metric = word & 0xffffff;
        char text[topology_text_most + sizeof "), type 2, metric infinite"];
        text_builder t = append_topology(text_builder(text), tos);
        t.literal((word & 0x80000000) != 0 ? "), type 2, metric" : "), type 1, metric");
        if (metric == 0xffffff)
            t.literal(" infinite");
        else
            t.character(' ').decimal(metric);
        print_composed(ctx, text, t);
        if (const uint8_t* forward = entry.at(ctx, 4, 4); load_host_u32(forward) != 0) {
            print_literal(ctx, ", forward ");
            print_string(ctx, ipaddr_string(ctx, forward));
        }
        if (const uint8_t* tag = entry.at(ctx, 8, 4); load_host_u32(tag) != 0) {
            print_literal(ctx, ", tag ");
            print_string(ctx, ipaddr_string(ctx, tag));
        }
    }
    return body_end::normal;
}

body_end multicast_lsa_print(dissect_context* ctx, const uint8_t*, pdu_span body)
{
    for (pdu_span entry; ospf_next_entry(ctx, body, 8, &entry);) {
        const uint32_t vertex_type = load_be_u32(entry.at(ctx, 0, 4));
        if (vertex_type == 1)
            ctx->print(ctx, "\n\t    Router Router-ID %s", ipaddr_string(ctx, entry.at(ctx, 4, 4)));
        else if (vertex_type == 2)
            ctx->print(ctx, "\n\t    Network Designated Router %s", ipaddr_string(ctx, entry.at(ctx, 4, 4)));
        else
            ctx->print(ctx, "\n\t    unknown VertexType (%u)", vertex_type);
    }
    return body_end::normal;
}

// A TLV walk that the capture ended ends the Update with the marker.
body_end tlv_walk_end(ospf_tlv_walk_result result)
{
    switch (result) {
    case ospf_tlv_walk_result::done:
        return body_end::normal;
    case ospf_tlv_walk_result::malformed:
        return body_end::ended;
    case ospf_tlv_walk_result::not_captured:
        return body_end::truncated;
    }
    return body_end::ended;
}

body_end opaque_lsa_print(dissect_context* ctx, const uint8_t* header, pdu_span body)
{
    switch (header[4]) {
    case 1:
        return tlv_walk_end(ospf_te_tlvs_print(ctx, body));
    case 3:
        return tlv_walk_end(ospf_grace_tlvs_print(ctx, body));
    case 4:
        return tlv_walk_end(ospf_ri_tlvs_print(ctx, body));
    default:
        if (ctx->options.verbose <= 1 && !print_unknown_data(ctx, body.p, "\n\t    ", body.left))
            return body_end::ended;
        return body_end::normal;
    }
}

body_end no_body_print(dissect_context*, const uint8_t*, pdu_span)
{
    return body_end::normal;
}

using body_printer = body_end (*)(dissect_context* ctx, const uint8_t* header, pdu_span body);

// Indexed by LS type; types 0, 8 and above 11 print no body.
constexpr body_printer lsa_body_printers[] = {
    no_body_print,          router_lsa_print,   network_lsa_print,   summary_lsa_print,
    asbr_summary_lsa_print, external_lsa_print, multicast_lsa_print, external_lsa_print,
    no_body_print,          opaque_lsa_print,   opaque_lsa_print,    opaque_lsa_print,
};

} // namespace

int ospf2_lsa_header_print(dissect_context* ctx, const uint8_t* lsa)
{
    // The length ends the header: where it is captured, all of it is.
    field_require(ctx, lsa, lsa_header_length);
    const uint16_t length = load_be_u16(lsa + 18);
    if (length < lsa_header_length) {
        ctx->print(ctx, "\n\t    Bogus length %u < header (%zu)", length, size_t{lsa_header_length});
        return -1;
    }
    // Address texts can be host names of any length: they are printed
    // apart, the rest composed.
    print_literal(ctx, "\n\t  Advertising Router ");
    print_string(ctx, ipaddr_string(ctx, lsa + 8));
    char text[256];
    text_builder t(text);
    t.literal(", seq 0x").hex(load_be_u32(lsa + 12), 8).literal(", age ").decimal(load_be_u16(lsa));
    t.literal("s, length ").decimal(length - lsa_header_length);
    const uint8_t type = lsa[3];
    if (is_opaque(type)) {
        print_composed(ctx, text, t);
        const uint8_t opaque_type = lsa[4];
        ctx->print(ctx, "\n\t    %s LSA (%u), Opaque-Type %s LSA (%u), Opaque-ID %u",
                   value_name_string(ospf_lsa_type_names, "unknown", type), type,
                   value_name_string(ospf_opaque_type_names, "unknown", opaque_type), opaque_type,
                   load_be_u24(lsa + 5));
    } else {
        t.literal("\n\t    ").string(value_name_string(ospf_lsa_type_names, "unknown", type));
        print_composed(ctx, text, t.literal(" LSA (").decimal(type).literal("), LSA-ID: "));
        print_string(ctx, ipaddr_string(ctx, lsa + 4));
    }
    const std::string_view options = ospf_options_text(lsa[2]);
    t = text_builder(text);
    t.literal("\n\t    Options: [").text(options.data(), options.size());
    print_composed(ctx, text, t.character(']'));
    return length;
}

bool ospf2_lsa_print(dissect_context* ctx, pdu_span lsa)
{
    if (ospf2_lsa_header_print(ctx, lsa.p) < 0)
        return false;
    const uint8_t* header = lsa.p;
    pdu_span body = lsa;
    (void)body.skip(lsa_header_length); // the header's length holds the header
    const uint8_t type = header[3];
    const body_printer print = type < std::size(lsa_body_printers) ? lsa_body_printers[type] : no_body_print;
    switch (print(ctx, header, body)) {
    case body_end::truncated:
        truncation_unwind(ctx);
    case body_end::ended:
        return true;
    case body_end::normal:
        break;
    }
    if (ctx->options.verbose >= 2)
        print_unknown_data(ctx, body.p, "\n\t    ", body.left);
    return true;
}
