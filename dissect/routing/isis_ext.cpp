// IS-IS extended reachability: wide-metric IS neighbours with their
// traffic-engineering sub-TLVs, IP prefixes with their prefix sub-TLVs, and
// the multi-topology forms.
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"
#include "dissect/routing/osi_internal.h"

namespace
{

constexpr value_name isis_topology_names[] = {
    {0, "IPv4 unicast"},
    {1, "In-Band Management"},
    {2, "IPv6 unicast"},
    {3, "Multicast"},
    {4095, "Development, Experimental or Proprietary"},
    {0, nullptr},
};

constexpr value_name isis_topology_flag_names[] = {
    {0x4000, "ATT bit set"},
    {0x8000, "Overload bit set"},
    {0, nullptr},
};

constexpr value_name isis_is_subtlv_names[] = {
    {3, "Administrative groups"},
    {4, "Link Local/Remote Identifier"},
    {5, "Link Remote Identifier"},
    {6, "IPv4 interface address"},
    {8, "IPv4 neighbor address"},
    {9, "Maximum link bandwidth"},
    {10, "Reservable link bandwidth"},
    {11, "Unreserved bandwidth"},
    {18, "Traffic Engineering Metric"},
    {19, "Link Attribute"},
    {20, "Link Protection Type"},
    {21, "Interface Switching Capability"},
    {12, "Bandwidth Constraints (old)"},
    {22, "Bandwidth Constraints"},
    {32, "LAN Adjacency Segment Identifier"},
    {29, "SPB Metric"},
    {250, "Reserved for cisco specific extensions"},
    {251, "Reserved for cisco specific extensions"},
    {252, "Reserved for cisco specific extensions"},
    {253, "Reserved for cisco specific extensions"},
    {254, "Reserved for cisco specific extensions"},
    {255, "Reserved for future expansion"},
    {0, nullptr},
};

constexpr value_name isis_link_attribute_flag_names[] = {
    {1, "Local Protection Available"},
    {2, "Link excluded from local protection path"},
    {4, "Local maintenance required"},
    {0, nullptr},
};

constexpr value_name isis_lan_adj_sid_flag_names[] = {
    {0x80, "Address family IPv6"}, {0x40, "Backup"},     {0x20, "Value"}, {0x10, "Local significance"},
    {0x08, "Set of adjacencies"},  {0x04, "Persistent"}, {0, nullptr},
};

constexpr value_name isis_tdm_indication_names[] = {
    {0, "Standard SONET/SDH"},
    {1, "Arbitrary SONET/SDH"},
    {0, nullptr},
};

constexpr value_name isis_prefix_subtlv_names[] = {
    {1, "32-Bit Administrative tag"},
    {2, "64-Bit Administrative tag"},
    {3, "Prefix SID"},
    {117, "Management Prefix Color"},
    {0, nullptr},
};

constexpr value_name isis_prefix_sid_flag_names[] = {
    {0x80, "Readvertisement"}, {0x40, "Node"},  {0x20, "No-PHP"}, {0x10, "Explicit NULL"},
    {0x08, "Value"},           {0x04, "Local"}, {0, nullptr},
};

constexpr value_name isis_sr_algorithm_names[] = {
    {0, "SPF"},
    {1, "strict-SPF"},
    {0, nullptr},
};

constexpr const char* subtlv_dump_indent = "\n\t\t    ";

// The TE sub-TLV printers, given the value whole and captured; false only
// when a dump failed.
using te_subtlv_printer = bool (*)(dissect_context* ctx, pdu_span v);

bool identifiers_print(dissect_context* ctx, pdu_span v)
{
    uint32_t id;
    if (!v.read_be_u32(ctx, &id))
        return true;
    ctx->print(ctx, ", 0x%08x", id);
    // The second identifier only when the value holds exactly two.
    if (v.left == 4 && v.read_be_u32(ctx, &id))
        ctx->print(ctx, ", 0x%08x", id);
    return true;
}

bool address_print(dissect_context* ctx, pdu_span v)
{
    if (const uint8_t* address = v.take(ctx, 4))
        ctx->print(ctx, ", %s", ipaddr_string(ctx, address));
    return true;
}

bool bandwidth_print(dissect_context* ctx, pdu_span v)
{
    if (const uint8_t* bandwidth = v.take(ctx, 4))
        ctx->print(ctx, ", %.3f Mbps", load_bandwidth_mbps(bandwidth));
    return true;
}

bool unreserved_bandwidth_print(dissect_context* ctx, pdu_span v)
{
    if (const uint8_t* classes = v.take(ctx, 32))
        for (uint32_t te_class = 0; te_class < 8; ++te_class)
            ctx->print(ctx, "%s  TE-Class %u: %.3f Mbps", isis_sub_indent, te_class,
                       load_bandwidth_mbps(classes + 4 * te_class));
    return true;
}

bool bandwidth_constraints_print(dissect_context* ctx, pdu_span v)
{
    uint8_t model;
    if (!v.read_u8(ctx, &model))
        return true;
    ctx->print(ctx, "%sBandwidth Constraints Model ID: %s (%u)", isis_sub_indent,
               value_name_string(bandwidth_constraints_model_names, "unknown", model), model);
    uint32_t index = 0;
    while (const uint8_t* bandwidth = v.take(ctx, 4))
        ctx->print(ctx, "%s  Bandwidth constraint CT%u: %.3f Mbps", isis_sub_indent, index++,
                   load_bandwidth_mbps(bandwidth));
    return true;
}

bool te_metric_print(dissect_context* ctx, pdu_span v)
{
    uint32_t metric;
    if (v.read_be_u24(ctx, &metric))
        ctx->print(ctx, ", %u", metric);
    return true;
}

bool link_attribute_print(dissect_context* ctx, pdu_span v)
{
    uint16_t flags;
    if (v.left == 2 && v.read_be_u16(ctx, &flags))
        ctx->print(ctx, ", [ %s ] (0x%04x)", flag_names_string(isis_link_attribute_flag_names, "Unknown", flags),
                   flags);
    return true;
}

bool link_protection_print(dissect_context* ctx, pdu_span v)
{
    if (const uint8_t* f = v.take(ctx, 2))
        ctx->print(ctx, ", %s, Priority %u", flag_names_string(gmpls_link_protection_names, "none", f[0]), f[1]);
    return true;
}

bool switching_capability_print(dissect_context* ctx, pdu_span v)
{
    const uint8_t* f = v.take(ctx, 36);
    if (f == nullptr)
        return true;
    const uint8_t capability = f[0];
    ctx->print(ctx, "%s  Interface Switching Capability:%s", isis_sub_indent,
               value_name_string(gmpls_switch_cap_names, "Unknown", capability));
    ctx->print(ctx, ", LSP Encoding: %s", value_name_string(gmpls_encoding_names, "Unknown", f[1]));
    ctx->print(ctx, "%s  Max LSP Bandwidth:", isis_sub_indent);
    for (uint32_t priority = 0; priority < 8; ++priority)
        ctx->print(ctx, "%s    priority level %u: %.3f Mbps", isis_sub_indent, priority,
                   load_bandwidth_mbps(f + 4 + 4 * priority));
    if (capability >= 1 && capability <= 4) {
        if (const uint8_t* more = v.take(ctx, 6)) {
            ctx->print(ctx, "%s  Min LSP Bandwidth: %.3f Mbps", isis_sub_indent, load_bandwidth_mbps(more));
            ctx->print(ctx, "%s  Interface MTU: %u", isis_sub_indent, load_be_u16(more + 4));
        }
    } else if (capability == 100) {
        if (const uint8_t* more = v.take(ctx, 8)) {
            ctx->print(ctx, "%s  Min LSP Bandwidth: %.3f Mbps", isis_sub_indent, load_bandwidth_mbps(more));
            ctx->print(ctx, "%s  Indication %s", isis_sub_indent,
                       value_name_string(isis_tdm_indication_names, "Unknown (%u)", more[4]));
        }
    } else if (v.left > 0) {
        return print_unknown_data(ctx, v.p, subtlv_dump_indent, v.left);
    }
    return true;
}

bool spb_metric_print(dissect_context* ctx, pdu_span v)
{
    if (const uint8_t* f = v.take(ctx, 6)) {
        ctx->print(ctx, ", LM: %u", load_be_u24(f));
        ctx->print(ctx, ", P: %u", f[3]);
        ctx->print(ctx, ", P-ID: %u", load_be_u16(f + 4));
    }
    return true;
}

bool lan_adjacency_sid_print(dissect_context* ctx, pdu_span v)
{
    char id_text[isis_id_text_size];
    const uint8_t* f = v.take(ctx, 8);
    if (f == nullptr)
        return true;
    const uint8_t flags = f[0];
    ctx->print(ctx, "%s  Flags: [%s]", isis_sub_indent, flag_names_string(isis_lan_adj_sid_flag_names, "none", flags));
    ctx->print(ctx, "%s  Weight: %u", isis_sub_indent, f[1]);
    ctx->print(ctx, "%s  Neighbor System-ID: %s", isis_sub_indent, isis_id_string(ctx, f + 2, 6, id_text));
    // The label or index must lie inside the sub-TLV: one the length leaves
    // out is invalid, not read from whatever follows.
    const bool value_flag = flags & 0x20;
    const bool local_flag = flags & 0x10;
    if (value_flag && local_flag) {
        if (const uint8_t* label = v.take(ctx, 3)) {
            ctx->print(ctx, "%s  Label: %u", isis_sub_indent, load_be_u24(label));
            return true;
        }
    } else if (!value_flag && !local_flag) {
        uint32_t index;
        if (v.read_be_u32(ctx, &index)) {
            ctx->print(ctx, "%s  Index: %u", isis_sub_indent, index);
            return true;
        }
    }
    print_invalid_marker(ctx);
    return true;
}

bool unknown_subtlv_print(dissect_context* ctx, pdu_span v)
{
    return print_unknown_data(ctx, v.p, subtlv_dump_indent, v.left);
}

struct te_subtlv_row {
    uint8_t type;
    te_subtlv_printer print;
};

constexpr te_subtlv_row te_subtlv_printers[] = {
    {3, identifiers_print},
    {4, identifiers_print},
    {5, identifiers_print},
    {6, address_print},
    {8, address_print},
    {9, bandwidth_print},
    {10, bandwidth_print},
    {11, unreserved_bandwidth_print},
    {12, bandwidth_constraints_print},
    {22, bandwidth_constraints_print},
    {18, te_metric_print},
    {19, link_attribute_print},
    {20, link_protection_print},
    {21, switching_capability_print},
    {29, spb_metric_print},
    {32, lan_adjacency_sid_print},
};

te_subtlv_printer te_subtlv_printer_for(uint8_t type)
{
    for (const te_subtlv_row& row : te_subtlv_printers)
        if (row.type == type)
            return row.print;
    return unknown_subtlv_print;
}

// An entry printer gets the rest of the TLV and answers as
// isis_ext_ip_entry_print does.
using entry_printer = uint32_t (*)(dissect_context* ctx, pdu_span entries, int tlv_code);

uint32_t ipv4_entry(dissect_context* ctx, pdu_span entries, int)
{
    return isis_ext_ip_entry_print(ctx, entries, 2);
}

uint32_t ipv6_entry(dissect_context* ctx, pdu_span entries, int)
{
    return isis_ext_ip_entry_print(ctx, entries, 10);
}

// What an IS entry answers for a field of n bytes it could not take: 0 when
// the capture lacks it, or the bytes the entry needs when it lies past the
// TLV (whose own bytes are captured).
uint32_t field_past_tlv(const dissect_context* ctx, const pdu_span& rest, uint32_t used, uint32_t n)
{
    return rest.fits(n) || !rest.available(ctx, rest.left) ? 0 : used + n;
}

// The bytes an entry needs when its next field of n bytes lies past the TLV:
// more than the TLV holds, so the caller calls the entry too long. A TLV
// whose own bytes are not all captured ends the PDU as cut instead.
uint32_t needed_past_tlv(dissect_context* ctx, const pdu_span& rest, uint32_t used, uint32_t n)
{
    field_require(ctx, rest.p, rest.left);
    return used + n;
}

// The multi-topology forms put a topology identifier in front of the entries.
struct ext_reach_row {
    uint8_t code;
    bool with_topology;
    entry_printer print_entry;
};

constexpr ext_reach_row ext_reach_rows[] = {
    {22, false, isis_ext_is_entry_print},
    {24, false, isis_ext_is_entry_print},
    {222, true, isis_ext_is_entry_print},
    {135, false, ipv4_entry},
    {235, true, ipv4_entry},
    {236, false, ipv6_entry},
    {237, true, ipv6_entry},
};

} // namespace

isis_tlv_result isis_ext_reach_print(dissect_context* ctx, uint8_t code, pdu_span entries, const isis_pdu_scope&)
{
    const ext_reach_row* row = nullptr;
    for (const ext_reach_row& r : ext_reach_rows)
        if (r.code == code)
            row = &r;
    if (row == nullptr)
        return isis_tlv_result::done;
    if (row->with_topology && !isis_topology_id_print(ctx, entries, isis_indent)) {
        // Too short for the topology: the byte it holds is no identifier.
        if (!entries.available(ctx, entries.left))
            return isis_tlv_result::truncated;
        print_invalid_marker(ctx);
        return isis_tlv_result::done;
    }
    // An entry prints before its size is checked against the TLV's length.
    while (entries.left > 0) {
        const uint32_t n = row->print_entry(ctx, entries, code);
        if (n == 0)
            return isis_tlv_result::truncated;
        // The rest of the TLV cannot be told apart; its length still ends it.
        if (n == isis_entry_malformed)
            break;
        if (!entries.skip(n)) {
            ctx->print(ctx, " [remaining tlv length %u < %u]", entries.left, n);
            print_invalid_marker(ctx);
            break;
        }
    }
    return isis_tlv_result::done;
}

bool isis_topology_id_print(dissect_context* ctx, pdu_span& s, const char* indent)
{
    uint16_t v;
    if (!s.read_be_u16(ctx, &v))
        return false;
    ctx->print(ctx, "%s%s", indent, value_name_string(isis_topology_names, "Reserved for IETF Consensus", v & 0xfffu));
    ctx->print(ctx, " Topology (0x%03x), Flags: [%s]", v & 0xfffu,
               flag_names_string(isis_topology_flag_names, "none", v & 0xf000u));
    return true;
}

uint32_t isis_ext_is_entry_print(dissect_context* ctx, pdu_span entry, int tlv_code)
{
    // 0 when a field runs past the capture: the caller ends the PDU with the
    // marker. A field past the TLV makes the entry longer than the TLV. A
    // malformed sub-TLV area answers the bytes up to where its own or the
    // TLV's length ends.
    const uint32_t left = entry.left;
    const auto used = [&] { return left - entry.left; };
    const uint8_t* neighbor = entry.take_available(ctx, 7);
    if (neighbor == nullptr)
        return field_past_tlv(ctx, entry, used(), 7);
    // The entry's line is composed whole; what was read is printed before
    // a cut field ends the PDU.
    char text[96];
    text_builder t(text);
    t.literal("\n\t      IS Neighbor: ");
    t = isis_id_append(ctx, t, neighbor, 7);
    if (tlv_code != 24) {
        const uint8_t* metric = entry.take_available(ctx, 3);
        if (metric == nullptr) {
            print_composed(ctx, text, t);
            return field_past_tlv(ctx, entry, used(), 3);
        }
        t.literal(", Metric: ").decimal(load_be_u24(metric));
    }
    const uint8_t* total = entry.take_available(ctx, 1);
    if (total == nullptr) {
        print_composed(ctx, text, t);
        return field_past_tlv(ctx, entry, used(), 1);
    }
    const uint8_t area = *total;
    if (area == 0) {
        print_composed(ctx, text, t.literal(", no sub-TLVs present"));
        return used();
    }
    print_composed(ctx, text, t.literal(", sub-TLVs present (").decimal(area).character(')'));
    // The sub-TLV area may end before or after the TLV: its end stays this
    // far past the TLV's, and each sub-TLV is checked against both ends.
    const int64_t area_past_tlv = int64_t{area} - entry.left;
    const auto area_left = [&] { return entry.left + area_past_tlv; };
    // Up to where the area ends, for a sub-TLV that overruns it.
    const auto used_to_area_end = [&] { return static_cast<uint32_t>(used() + area_left()); };
    while (area_left() > 0) {
        // A cut header ends the PDU before the lengths are judged: the
        // capture is asked first, then the TLV, then the area.
        if (!field_available(ctx, entry.p, 2))
            return 0;
        const uint8_t* header = entry.take(ctx, 2);
        if (header == nullptr) {
            ctx->print(ctx, "%sRemaining data in TLV shorter than a subTLV header", isis_sub_indent);
            return left;
        }
        if (area_left() < 0) {
            ctx->print(ctx, "%sRemaining data in subTLVs shorter than a subTLV header", isis_sub_indent);
            return used_to_area_end();
        }
        const uint8_t type = header[0];
        const uint8_t length = header[1];
        ctx->print(ctx, "%s%s subTLV #%u, length: %u", isis_sub_indent,
                   value_name_string(isis_is_subtlv_names, "unknown", type), type, length);
        // The area's length is judged before the TLV's.
        if (area_left() < length) {
            ctx->print(ctx, " (remaining data in subTLVs shorter than the current subTLV)");
            return used_to_area_end();
        }
        pdu_span value;
        if (!entry.sub(length, &value)) {
            ctx->print(ctx, " (> remaining tlv length)");
            return left;
        }
        if (!value.available(ctx, value.left))
            return 0;
        if (!te_subtlv_printer_for(type)(ctx, value))
            return 0;
    }
    return used();
}

// The entry is read from the rest of the TLV: a field the TLV's length leaves
// out is not read, and the entry answers the bytes it would need, which the
// caller finds more than the TLV holds. A run of these entries is the bulk of
// an LSP: the span is asked for each field from the entry's start and stays
// put, which keeps the walk as cheap as loads at fixed offsets.
uint32_t isis_ext_ip_entry_print(dissect_context* ctx, pdu_span entry, uint16_t family)
{
    if (family != 2 && family != 10)
        return 0;
    const uint8_t* p = entry.p;
    // The metric, the status and, for IPv6, the prefix length.
    uint32_t used = family == 2 ? 5 : 6;
    if (!entry.has(ctx, used))
        return needed_past_tlv(ctx, entry, 0, used);
    const uint32_t metric = load_be_u32(p);
    const uint8_t status = p[4];
    uint32_t prefix_length;
    bool has_subtlvs;
    if (family == 2) {
        prefix_length = status & 0x3f;
        if (prefix_length > 32) {
            ctx->print(ctx, "%sIPv4 prefix: bad bit length %u", isis_indent, prefix_length);
            return isis_entry_malformed;
        }
        has_subtlvs = status & 0x40;
    } else {
        prefix_length = p[5];
        if (prefix_length > 128) {
            ctx->print(ctx, "%sIPv6 prefix: bad bit length %u", isis_indent, prefix_length);
            return isis_entry_malformed;
        }
        has_subtlvs = status & 0x20;
    }
    const uint32_t prefix_bytes = (prefix_length + 7) / 8;
    if (!entry.has(ctx, used + prefix_bytes))
        return needed_past_tlv(ctx, entry, used, prefix_bytes);
    uint8_t prefix[16] = {};
    memcpy(prefix, p + used, prefix_bytes);
    used += prefix_bytes;
    // Address texts can be host names of any length: they are printed
    // apart, the rest of the line composed.
    if (family == 2) {
        // "IPv4 prefix: %15s/%u"
        const char* address = ipaddr_string(ctx, prefix);
        const size_t length = strlen(address);
        print_literal(ctx, "\n\t      IPv4 prefix: ");
        if (length < 15)
            print_text(ctx, "               ", 15 - length);
        print_text(ctx, address, length);
    } else {
        print_literal(ctx, "\n\t      IPv6 prefix: ");
        print_string(ctx, ip6addr_string(ctx, prefix));
    }
    char text[96];
    text_builder t(text);
    t.character('/').decimal(prefix_length);
    if (status & 0x80)
        t.literal(", Distribution: down, Metric: ");
    else
        t.literal(", Distribution: up, Metric: ");
    t.decimal(metric);
    if (family == 10)
        (status & 0x40) ? t.literal(", External") : t.literal(", Internal");
    if (!has_subtlvs) {
        print_composed(ctx, text, t);
        return used;
    }
    print_composed(ctx, text, t.literal(", sub-TLVs present"));
    if (!entry.has(ctx, used + 1))
        return needed_past_tlv(ctx, entry, used, 1);
    const uint8_t total = p[used];
    used += 1;
    print_composed(ctx, text, text_builder(text).literal(" (").decimal(total).character(')'));
    // The walk stays inside the announced total whatever the lengths claim,
    // and inside the TLV when the total runs past it.
    pdu_span rest = entry;
    (void)rest.skip(used); // the TLV holds what was read
    pdu_span subtlvs;
    if (!rest.sub(total, &subtlvs))
        subtlvs = rest;
    used += total;
    while (subtlvs.left > 0) {
        const uint8_t* header = subtlvs.take(ctx, 2);
        pdu_span value;
        if (header == nullptr || !subtlvs.sub(header[1], &value)) {
            print_invalid_marker(ctx);
            break;
        }
        if (!isis_prefix_subtlv_print(ctx, header[0], value, isis_sub_indent))
            return 0;
    }
    return used;
}

bool isis_prefix_subtlv_print(dissect_context* ctx, uint8_t type, pdu_span value, const char* indent)
{
    ctx->print(ctx, "%s%s subTLV #%u, length: %u", indent, value_name_string(isis_prefix_subtlv_names, "unknown", type),
               type, value.left);
    // The TLV walk marks the cut.
    if (!value.available(ctx, value.left))
        return false;
    switch (type) {
    case 1:
    case 117: {
        uint32_t tag;
        while (value.read_be_u32(ctx, &tag))
            ctx->print(ctx, ", 0x%08x (=%u)", tag, tag);
        return true;
    }
    case 2: {
        uint64_t tag;
        while (value.read_be_u64(ctx, &tag))
            ctx->print(ctx, ", 0x%08x%08x", static_cast<uint32_t>(tag >> 32), static_cast<uint32_t>(tag));
        return true;
    }
    case 3: {
        // The value flag says whether a 24-bit label or a 32-bit index follows.
        uint8_t flags;
        uint8_t algorithm;
        uint32_t sid;
        // A SID the sub-TLV's length leaves out is invalid: the sub-TLV is
        // captured whole, so nothing is cut.
        if (!value.read_u8(ctx, &flags) || !value.read_u8(ctx, &algorithm) ||
            !((flags & 0x08) ? value.read_be_u24(ctx, &sid) : value.read_be_u32(ctx, &sid))) {
            print_invalid_marker(ctx);
            return true;
        }
        const bool is_label = flags & 0x08;
        ctx->print(ctx, ", Flags [%s], Algo %s (%u), %s %u",
                   flag_names_string(isis_prefix_sid_flag_names, "None", flags),
                   value_name_string(isis_sr_algorithm_names, "Unknown", algorithm), algorithm,
                   is_label ? "label" : "index", sid);
        return true;
    }
    default:
        return print_unknown_data(ctx, value.p, subtlv_dump_indent, value.left);
    }
}
