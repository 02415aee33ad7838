// IS-IS TLVs: the code table and the decoders of the classic TLVs.
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"
#include "dissect/routing/clnp.h"
#include "dissect/routing/osi_internal.h"

#include <array>
#include <string_view>

namespace
{

constexpr value_name isis_virtual_flag_names[] = {
    {0, "IsNotVirtual"},
    {1, "IsVirtual"},
    {0, nullptr},
};

constexpr value_name isis_adjacency_state_names[] = {
    {0, "Up"},
    {1, "Initializing"},
    {2, "Down"},
    {0, nullptr},
};

constexpr value_name isis_restart_flag_names[] = {
    {1, "Restart Request"},
    {2, "Restart Acknowledgement"},
    {4, "Suppress adjacency advertisement"},
    {0, nullptr},
};

constexpr value_name isis_auth_type_names[] = {
    {1, "simple text password"},
    {3, "Generic Crypto key-id"},
    {54, "HMAC-MD5 password"},
    {255, "Routing Domain private password"},
    {0, nullptr},
};

constexpr value_name isis_idrp_type_names[] = {
    {0, "Reserved"},
    {1, "Routing-Domain Specific"},
    {2, "AS Number Tag"},
    {0, nullptr},
};

constexpr value_name isis_router_cap_flag_names[] = {
    {1, "S bit"},
    {2, "D bit"},
    {0, nullptr},
};

using result = isis_tlv_result;

const char* internal_text(uint8_t metric)
{
    return (metric & 0x40) ? "External" : "Internal";
}

// The decoders below read a TLV's value through a span over it. Entries of a
// fixed size are printed while the value holds them; one that is not
// captured ends the PDU with the marker.

result area_addresses_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    pdu_span c = value;
    uint8_t n;
    while (c.read_u8(ctx, &n)) {
        const uint8_t* address = c.take(ctx, n);
        if (address == nullptr)
            break;
        const char* text = isonsap_string(ctx, address, n);
        char heading[48];
        text_builder t(heading);
        print_composed(ctx, heading, t.literal("\n\t      Area address (length: ").decimal(n).literal("): "));
        print_string(ctx, text);
    }
    return result::done;
}

// TLVs that are lists of fixed-size entries: each prints its identifier after
// a label, some with the four metrics the entry starts with.
struct isis_id_list_row {
    uint8_t code;
    uint8_t entry_size;
    uint8_t id_offset;
    uint8_t id_length;
    bool metrics;
    const char* label;
};

constexpr isis_id_list_row isis_id_lists[] = {
    {2, 11, 4, 7, true, "IS Neighbor: "},
    {3, 10, 4, 6, true, "ES Neighbor: "},
    {4, 6, 0, 6, false, ""},
    {6, 6, 0, 6, false, "SNPA: "},
};

result id_entries_print(dissect_context* ctx, const isis_id_list_row& row, pdu_span c)
{
    char id_text[isis_id_text_size];
    while (c.fits(row.entry_size)) {
        const uint8_t* entry = c.take_or_mark(ctx, row.entry_size);
        if (entry == nullptr)
            return result::ended;
        ctx->print(ctx, "\n\t      %s%s", row.label,
                   isis_id_string(ctx, entry + row.id_offset, row.id_length, id_text));
        if (row.metrics)
            isis_metrics_print(ctx, entry);
    }
    return result::done;
}

const isis_id_list_row& id_list_row(uint8_t code)
{
    for (const isis_id_list_row& row : isis_id_lists)
        if (row.code == code)
            return row;
    return isis_id_lists[0]; // not reached: only the rows' codes get this printer
}

result id_list_print(dissect_context* ctx, uint8_t code, pdu_span value, const isis_pdu_scope&)
{
    return id_entries_print(ctx, id_list_row(code), value);
}

// The virtual flag comes before the entries.
result is_reach_print(dissect_context* ctx, uint8_t code, pdu_span value, const isis_pdu_scope&)
{
    pdu_span c = value;
    uint8_t virtual_flag;
    if (!c.read_u8(ctx, &virtual_flag))
        return result::done;
    ctx->print(ctx, "\n\t      %s",
               value_name_string(isis_virtual_flag_names, "bogus virtual flag 0x%02x", virtual_flag));
    return id_entries_print(ctx, id_list_row(code), c);
}

result prefix_neighbors_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    pdu_span c = value;
    if (!c.fits(4))
        return result::done;
    const uint8_t* metrics = c.take_or_mark(ctx, 4);
    if (metrics == nullptr)
        return result::ended;
    ctx->print(ctx, "\n\t      Metric Block");
    isis_metrics_print(ctx, metrics);
    uint8_t half_bytes;
    while (c.read_u8(ctx, &half_bytes)) {
        if (half_bytes < 2) {
            ctx->print(ctx, "\n\t\tAddress: prefix length %u < 2", half_bytes);
            break;
        }
        const uint32_t n = half_bytes / 2u;
        const uint8_t* address = c.take(ctx, n);
        if (address == nullptr)
            break;
        ctx->print(ctx, "\n\t\tAddress: %s/%u", isonsap_string(ctx, address, n), half_bytes * 4u);
    }
    return result::done;
}

result instance_id_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    pdu_span c = value;
    uint16_t instance;
    if (!c.fits(4) || !c.read_be_u16(ctx, &instance))
        return result::done;
    const uint32_t count = c.left / 2;
    ctx->print(ctx, "\n\t      Instance ID: %u, ITIDs(%u)%s ", instance, count, count > 0 ? ":" : "");
    uint16_t itid;
    for (uint32_t i = 0; i < count && c.read_be_u16(ctx, &itid); ++i)
        ctx->print(ctx, "%s%u", i > 0 ? ", " : "", itid);
    return result::done;
}

result padding_print(dissect_context*, uint8_t, pdu_span, const isis_pdu_scope&)
{
    return result::done;
}

result lsp_entries_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    char id_text[isis_id_text_size];
    pdu_span c = value;
    for (pdu_span entry; c.sub(16, &entry);) {
        // The lifetime and the LSP ID are read together; the rest as printed.
        const uint8_t* e = entry.take_or_mark(ctx, 10);
        if (e == nullptr)
            return result::ended;
        ctx->print(ctx, "\n\t      lsp-id: %s", isis_id_string(ctx, e + 2, 8, id_text));
        // The entry holds all 16 bytes: these reads only ask the capture.
        uint32_t sequence;
        uint16_t checksum;
        if (entry.read_be_u32(ctx, &sequence))
            ctx->print(ctx, ", seq: 0x%08x", sequence);
        ctx->print(ctx, ", lifetime: %5ds", load_be_u16(e));
        if (entry.read_be_u16(ctx, &checksum))
            ctx->print(ctx, ", chksum: 0x%04x", checksum);
    }
    return result::done;
}

result authentication_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope& pdu)
{
    pdu_span c = value;
    uint8_t type;
    if (!c.read_u8(ctx, &type))
        return result::done;
    ctx->print(ctx,
               "\n\t      %s: ", value_name_string(isis_auth_type_names, "unknown Authentication type 0x%02x", type));
    switch (type) {
    case 1:
        print_packet_padded_text(ctx, c.p, c.left);
        return result::done;
    case 54: {
        print_packet_hex(ctx, c.p, c.left);
        if (c.left != 16)
            ctx->print(ctx, ", (invalid subTLV) ");
        const int status = message_signature_check(ctx, pdu.pdu.p, pdu.pdu.left, c.p, isis_auth_clear_fields,
                                                   const_cast<uint8_t*>(pdu.type_header));
        ctx->print(ctx, " (%s)", value_name_string(signature_status_names, "Unknown", static_cast<uint32_t>(status)));
        return result::done;
    }
    case 3: {
        uint16_t key_id;
        if (!c.read_be_u16(ctx, &key_id))
            return result::done;
        ctx->print(ctx, "%u, password: ", key_id);
        print_packet_hex(ctx, c.p, c.left);
        return result::done;
    }
    default:
        return print_unknown_data(ctx, c.p, "\n\t\t  ", c.left) ? result::done : result::rejected;
    }
}

result checksum_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope& pdu)
{
    pdu_span c = value;
    if (!c.fits(2))
        return result::done;
    const uint8_t* field = c.take_or_mark(ctx, 2);
    if (field == nullptr)
        return result::ended;
    const uint16_t checksum = load_be_u16(field);
    ctx->print(ctx, "\n\t      checksum: 0x%04x ", checksum);
    osi_checksum_verdict_print(ctx, pdu.pdu.p, checksum, static_cast<int>(value.p - pdu.pdu.p), pdu.pdu.left);
    return result::done;
}

result purge_originator_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    char id_text[isis_id_text_size];
    pdu_span c = value;
    uint8_t count;
    if (!c.read_u8(ctx, &count))
        return result::done;
    if (count == 0) {
        ctx->print(ctx, " No system IDs supplied");
        return result::done;
    }
    static constexpr const char* labels[] = {"Purge Originator System-ID", "Received from System-ID"};
    for (uint32_t i = 0; i < (count > 1 ? 2u : 1u); ++i) {
        if (!c.fits(6))
            return result::done;
        const uint8_t* id = c.take_or_mark(ctx, 6);
        if (id == nullptr)
            return result::ended;
        ctx->print(ctx, "\n\t      %s: %s", labels[i], isis_id_string(ctx, id, 6, id_text));
    }
    return result::done;
}

result lsp_buffer_size_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    uint16_t size;
    if (value.read_be_u16(ctx, &size))
        ctx->print(ctx, "\n\t      LSP Buffersize: %u", size);
    return result::done;
}

result ipv4_reach_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    return isis_ipv4_reach_print(ctx, value, isis_indent) ? result::done : result::ended;
}

result protocols_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    print_literal(ctx, "\n\t      NLPID(s): ");
    osi_nlpid_list_print(ctx, value);
    return result::done;
}

result idrp_info_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    pdu_span c = value;
    uint8_t type;
    if (!c.read_u8(ctx, &type))
        return result::done;
    ctx->print(ctx, "\n\t      Inter-Domain Information Type: %s",
               value_name_string(isis_idrp_type_names, "Unknown (0x%02x)", type));
    if (type == 2) {
        uint16_t as_number;
        if (c.read_be_u16(ctx, &as_number))
            ctx->print(ctx, "AS Number: %u", as_number);
        return result::done;
    }
    return print_unknown_data(ctx, c.p, isis_indent, c.left) ? result::done : result::rejected;
}

result ipv4_interfaces_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    pdu_span c = value;
    while (const uint8_t* address = c.take(ctx, 4)) {
        print_literal(ctx, "\n\t      IPv4 interface address: ");
        print_string(ctx, ipaddr_string(ctx, address));
    }
    return result::done;
}

result te_router_id_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    if (const uint8_t* id = value.take(ctx, 4)) {
        const char* address = ipaddr_string(ctx, id);
        print_literal(ctx, "\n\t      Traffic Engineering Router ID: ");
        print_string(ctx, address);
    }
    return result::done;
}

result hostname_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    print_literal(ctx, "\n\t      Hostname: ");
    print_packet_padded_text(ctx, value.p, value.left);
    return result::done;
}

result srlg_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    char id_text[isis_id_text_size];
    pdu_span c = value;
    if (!c.fits(7))
        return result::done;
    const uint8_t* neighbor = c.take_or_mark(ctx, 7);
    if (neighbor == nullptr)
        return result::ended;
    ctx->print(ctx, "\n\t      IS Neighbor: %s", isis_id_string(ctx, neighbor, 7, id_text));
    uint8_t flags;
    if (!c.read_u8(ctx, &flags))
        return result::done;
    ctx->print(ctx, ", Flags: [%s]", (flags & 0x01) ? "numbered" : "unnumbered");
    const uint8_t* address = c.take(ctx, 4);
    if (address == nullptr)
        return result::done;
    ctx->print(ctx, "\n\t      IPv4 interface address: %s", ipaddr_string(ctx, address));
    address = c.take(ctx, 4);
    if (address == nullptr)
        return result::done;
    ctx->print(ctx, "\n\t      IPv4 neighbor address: %s", ipaddr_string(ctx, address));
    uint32_t link_id;
    while (c.read_be_u32(ctx, &link_id))
        ctx->print(ctx, "\n\t      Link-ID: 0x%08x", link_id);
    return result::done;
}

result port_capability_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    pdu_span c = value;
    uint16_t v;
    if (!c.read_be_u16(ctx, &v))
        return result::done;
    ctx->print(ctx, "\n\t       RES: %u, MTID(s): %u", v >> 12, v & 0xfffu);
    if (c.left > 0 && !isis_port_cap_subtlvs_print(ctx, c))
        return result::truncated;
    return result::done;
}

result mt_capability_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    pdu_span c = value;
    uint16_t v;
    if (!c.read_be_u16(ctx, &v))
        return result::done;
    ctx->print(ctx, "\n\t      O: %u, RES: %u, MTID(s): %u", v >> 15, (v >> 12) & 7u, v & 0xfffu);
    if (c.left > 0 && !isis_mt_cap_subtlvs_print(ctx, c))
        return result::truncated;
    return result::done;
}

result restart_signaling_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    char id_text[isis_id_text_size];
    pdu_span c = value;
    if (!c.fits(1))
        return result::done;
    const uint8_t* flags = c.take_or_mark(ctx, 1);
    if (flags == nullptr)
        return result::ended;
    ctx->print(ctx, "\n\t      Flags [%s]", flag_names_string(isis_restart_flag_names, "none", *flags));
    if (!c.fits(2))
        return result::done;
    const uint8_t* holding_time = c.take_or_mark(ctx, 2);
    if (holding_time == nullptr)
        return result::ended;
    ctx->print(ctx, ", Remaining holding time %us", load_be_u16(holding_time));
    if (c.left == 6) {
        const uint8_t* neighbor = c.take_or_mark(ctx, 6);
        if (neighbor == nullptr)
            return result::ended;
        ctx->print(ctx, ", for %s", isis_id_string(ctx, neighbor, 6, id_text));
    }
    return result::done;
}

result multi_topology_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    pdu_span c = value;
    while (c.left > 0) {
        if (!isis_topology_id_print(ctx, c, isis_indent)) {
            ctx->print(ctx, "\n\t      invalid MT-ID");
            break;
        }
    }
    return result::done;
}

result ipv6_interfaces_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    pdu_span c = value;
    while (const uint8_t* address = c.take(ctx, 16))
        ctx->print(ctx, "\n\t      IPv6 interface address: %s", ip6addr_string(ctx, address));
    return result::done;
}

// Each field is read only when the TLV holds it: the state, the extended
// local circuit ID, the neighbour's system ID and its extended circuit ID.
result adjacency_state_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    char id_text[isis_id_text_size];
    pdu_span c = value;
    uint8_t state;
    if (!c.read_u8(ctx, &state))
        return result::done;
    ctx->print(ctx, "\n\t      Adjacency State: %s (%u)",
               value_name_string(isis_adjacency_state_names, "unknown", state), state);
    uint32_t circuit_id;
    if (c.read_be_u32(ctx, &circuit_id))
        ctx->print(ctx, "\n\t      Extended Local circuit-ID: 0x%08x", circuit_id);
    if (!c.fits(6))
        return result::done;
    const uint8_t* neighbor = c.take_or_mark(ctx, 6);
    if (neighbor == nullptr)
        return result::ended;
    ctx->print(ctx, "\n\t      Neighbor System-ID: %s", isis_id_string(ctx, neighbor, 6, id_text));
    if (c.read_be_u32(ctx, &circuit_id))
        ctx->print(ctx, "\n\t      Neighbor Extended Local circuit-ID: 0x%08x", circuit_id);
    return result::done;
}

result hello_sequence_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    uint32_t sequence;
    if (value.read_be_u32(ctx, &sequence))
        ctx->print(ctx, "\n\t      Sequence number: %u", sequence);
    return result::done;
}

result router_capability_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    pdu_span c = value;
    // The Router ID prints before the flags are asked of the capture.
    const uint8_t* router_id = c.fits(5) ? c.take(ctx, 4) : nullptr;
    if (router_id == nullptr) {
        ctx->print(ctx, " [object length %u < 5]", value.left);
        print_invalid_marker(ctx);
        return result::done;
    }
    ctx->print(ctx, "\n\t      Router-ID %s", ipaddr_string(ctx, router_id));
    uint8_t flags;
    if (c.read_u8(ctx, &flags)) // always: the value holds five bytes
        ctx->print(ctx, ", Flags [%s]", flag_names_string(isis_router_cap_flag_names, "none", flags));
    if (c.left > 0)
        isis_router_cap_subtlvs_print(ctx, c);
    return result::done;
}

result vendor_private_print(dissect_context* ctx, uint8_t, pdu_span value, const isis_pdu_scope&)
{
    pdu_span c = value;
    uint32_t oui;
    if (!c.read_be_u24(ctx, &oui))
        return result::done;
    ctx->print(ctx, "\n\t      Vendor: %s (%u)", value_name_string(oui_names, "Unknown", oui), oui);
    if (c.left > 0 && !print_unknown_data(ctx, c.p, "\n\t\t", c.left))
        return result::rejected;
    return result::done;
}

constexpr isis_tlv_row isis_tlv_decoders[] = {
    {1, area_addresses_print},    {2, is_reach_print},          {3, id_list_print},
    {4, id_list_print},           {5, prefix_neighbors_print},  {6, id_list_print},
    {7, instance_id_print},       {8, padding_print},           {9, lsp_entries_print},
    {10, authentication_print},   {12, checksum_print},         {13, purge_originator_print},
    {14, lsp_buffer_size_print},  {22, isis_ext_reach_print},   {24, isis_ext_reach_print},
    {128, ipv4_reach_print},      {129, protocols_print},       {130, ipv4_reach_print},
    {131, idrp_info_print},       {132, ipv4_interfaces_print}, {134, te_router_id_print},
    {135, isis_ext_reach_print},  {137, hostname_print},        {138, srlg_print},
    {143, port_capability_print}, {144, mt_capability_print},   {211, restart_signaling_print},
    {222, isis_ext_reach_print},  {229, multi_topology_print},  {232, ipv6_interfaces_print},
    {235, isis_ext_reach_print},  {236, isis_ext_reach_print},  {237, isis_ext_reach_print},
    {240, adjacency_state_print}, {241, hello_sequence_print},  {242, router_capability_print},
    {250, vendor_private_print},
};

} // namespace

const value_name isis_tlv_names[] = {
    {1, "Area address(es)"},
    {2, "IS Reachability"},
    {3, "ES Neighbor(s)"},
    {4, "Partition DIS"},
    {5, "Prefix Neighbors"},
    {6, "IS Neighbor(s)"},
    {7, "Instance Identifier"},
    {8, "Padding"},
    {9, "LSP entries"},
    {10, "Authentication"},
    {12, "Checksum"},
    {13, "Purge Originator Identifier"},
    {14, "LSP Buffersize"},
    {22, "Extended IS Reachability"},
    {24, "IS Alias ID"},
    {42, "DECnet Phase IV"},
    {66, "Lucent Proprietary"},
    {128, "IPv4 Internal Reachability"},
    {129, "Protocols supported"},
    {130, "IPv4 External Reachability"},
    {131, "Inter-Domain Information Type"},
    {132, "IPv4 Interface address(es)"},
    {133, "IPv4 authentication (deprecated)"},
    {134, "Traffic Engineering Router ID"},
    {135, "Extended IPv4 Reachability"},
    {138, "Shared Risk Link Group"},
    {143, "Multi-Topology-Aware Port Capability"},
    {144, "Multi-Topology Capability"},
    {176, "Nortel Proprietary"},
    {177, "Nortel Proprietary"},
    {137, "Hostname"},
    {211, "Restart Signaling"},
    {222, "Multi Topology IS Reachability"},
    {229, "Multi Topology"},
    {232, "IPv6 Interface address(es)"},
    {235, "Multi-Topology IPv4 Reachability"},
    {236, "IPv6 reachability"},
    {237, "Multi-Topology IP6 Reachability"},
    {240, "Point-to-point Adjacency State"},
    {241, "Hello PDU Sequence Number"},
    {242, "IS-IS Router Capability"},
    {250, "Vendor Private"},
    {0, nullptr},
};

namespace
{
// Every TLV of every PDU looks up its name and its printer: both tables by
// code, filled once (the first row of a code wins, as in a search).
struct isis_tlv_entry {
    std::string_view name;
    isis_tlv_printer print;
};
const std::array<isis_tlv_entry, 256>& isis_tlv_entries()
{
    static const std::array<isis_tlv_entry, 256> entries = [] {
        std::array<isis_tlv_entry, 256> e{};
        for (const value_name* row = isis_tlv_names; row->name != nullptr; ++row)
            if (row->value < e.size() && e[row->value].name.data() == nullptr)
                e[row->value].name = row->name;
        for (const isis_tlv_row& row : isis_tlv_decoders)
            if (e[row.code].print == nullptr)
                e[row.code].print = row.print;
        return e;
    }();
    return entries;
}
} // namespace

isis_tlv_printer isis_tlv_decoder(uint8_t code)
{
    return isis_tlv_entries()[code].print;
}

std::string_view isis_tlv_name(uint8_t code)
{
    const std::string_view name = isis_tlv_entries()[code].name;
    return name.data() != nullptr ? name : "unknown";
}

// The callers' spans have vouched for the four metric bytes.
void isis_metrics_print(dissect_context* ctx, const uint8_t* metrics)
{
    static constexpr const char* names[] = {"Delay", "Expense", "Error"};
    const uint8_t default_metric = metrics[0];
    ctx->print(ctx, ", Default Metric: %u, %s", default_metric & 0x3f, internal_text(default_metric));
    for (int i = 0; i < 3; ++i) {
        const uint8_t metric = metrics[1 + i];
        if (!(metric & 0x80))
            ctx->print(ctx, "\n\t\t  %s Metric: %u, %s", names[i], metric & 0x3f, internal_text(metric));
    }
}

bool isis_ipv4_reach_print(dissect_context* ctx, pdu_span entries, const char* indent)
{
    static constexpr const char* names[] = {"Delay", "Expense", "Error"};
    constexpr uint32_t entry_size = 12;
    while (entries.left > 0) {
        if (!entries.fits(entry_size)) {
            ctx->print(ctx, "short IPv4 Reachability (%u vs %zu)", entries.left, size_t{entry_size});
            return false;
        }
        const uint8_t* p = entries.take_or_mark(ctx, entry_size);
        if (p == nullptr)
            return false;
        const uint8_t* prefix = p + 4;
        const uint8_t* mask = p + 8;
        const int prefix_length = netmask_to_prefix_len(load_be_u32(mask));
        if (prefix_length < 0)
            ctx->print(ctx, "%sIPv4 prefix: %s mask %s", indent, ipaddr_string(ctx, prefix), ipaddr_string(ctx, mask));
        else
            ctx->print(ctx, "%sIPv4 prefix: %15s/%u", indent, ipaddr_string(ctx, prefix), prefix_length);
        const uint8_t default_metric = p[0];
        ctx->print(ctx, ", Distribution: %s, Metric: %u, %s", (default_metric & 0x80) ? "down" : "up",
                   default_metric & 0x3f, internal_text(default_metric));
        for (int i = 0; i < 3; ++i) {
            const uint8_t metric = p[1 + i];
            if (!(metric & 0x80))
                ctx->print(ctx, "%s  %s Metric: %u, %s", indent, names[i], metric & 0x3f, internal_text(metric));
        }
    }
    return true;
}

// Signatures are computed over the LSP with these two fields zeroed.
void isis_auth_clear_fields(void* type_header)
{
    auto* h = static_cast<uint8_t*>(type_header);
    memset(h + 2, 0, 2);
    memset(h + 16, 0, 2);
}
