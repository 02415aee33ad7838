// Home Networking Control Protocol (a DNCP profile) on UDP port 8231. TLVs
// nest further TLVs after their fixed part; each level prints in full or,
// depending on the level and -v, as a compact list of kinds with counts.
#include "dissect/routing/hncp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/domain_name.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"
#include "dissect/routing/bgp_prefix.h"

#include <cinttypes>

namespace
{

constexpr uint32_t kind_reserved = 0x10000;
constexpr uint32_t kind_unassigned = 0x10001;
constexpr uint32_t kind_private_use = 0x10002;
constexpr uint32_t kind_future_use = 0x10003;

// Rows before the first kind row name single types; their order is the
// search order.
constexpr value_name hncp_tlv_names[] = {
    {1, "Request network state"},
    {2, "Request node state"},
    {3, "Node endpoint"},
    {4, "Network state"},
    {5, "Node state"},
    {8, "Peer"},
    {9, "Keep-alive interval"},
    {10, "Trust-Verdict"},
    {32, "HNCP-Version"},
    {33, "External-Connection"},
    {34, "Delegated-Prefix"},
    {43, "Prefix-Policy"},
    {37, "DHCPv4-Data"},
    {38, "DHCPv6-Data"},
    {35, "Assigned-Prefix"},
    {36, "Node-Address"},
    {39, "DNS-Delegated-Zone"},
    {40, "Domain-Name"},
    {41, "Node-Name"},
    {42, "Managed-PSK"},
    {kind_reserved, "Reserved"},
    {kind_unassigned, "Unassigned"},
    {kind_private_use, "Private use"},
    {kind_future_use, "Future use"},
    {0, nullptr},
};

constexpr value_name hncp_dhcpv4_option_names[] = {
    {6, "DNS-server"},
    {42, "NTP-server"},
    {119, "DNS-search"},
    {0, nullptr},
};

constexpr value_name hncp_dhcpv6_option_names[] = {
    {23, "DNS-server"},
    {24, "DNS-search-list"},
    {31, "SNTP-servers"},
    {0, nullptr},
};

constexpr uint8_t v4_mapped_prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

enum hncp_tlv_type : uint32_t {
    tlv_request_network_state = 1,
    tlv_request_node_state = 2,
    tlv_node_endpoint = 3,
    tlv_network_state = 4,
    tlv_node_state = 5,
    tlv_peer = 8,
    tlv_keep_alive_interval = 9,
    tlv_trust_verdict = 10,
    tlv_hncp_version = 32,
    tlv_external_connection = 33,
    tlv_delegated_prefix = 34,
    tlv_assigned_prefix = 35,
    tlv_node_address = 36,
    tlv_dhcpv4_data = 37,
    tlv_dhcpv6_data = 38,
    tlv_dns_delegated_zone = 39,
    tlv_domain_name = 40,
    tlv_node_name = 41,
    tlv_managed_psk = 42,
    tlv_prefix_policy = 43,
};

uint32_t round_up4(uint32_t n)
{
    return (n + 3) & ~3u;
}

// Texts go to the caller's buffers, of these sizes.
constexpr size_t node_id_text_size = sizeof "00:00:00:00";
constexpr size_t hash256_text_size = 65;
constexpr size_t interval_text_size = sizeof "4294967.295s";

// The value printers below are handed a value captured whole, its row's
// length holding the fields they load.
const char* hncp_node_id_string(const uint8_t* p, char (&text)[node_id_text_size])
{
    snprintf(text, sizeof text, "%02x:%02x:%02x:%02x", p[0], p[1], p[2], p[3]);
    return text;
}

const char* hncp_hash256_string(const uint8_t* p, char (&text)[hash256_text_size])
{
    snprintf(text, sizeof text, "%016" PRIx64 "%016" PRIx64 "%016" PRIx64 "%016" PRIx64, load_be_u64(p),
             load_be_u64(p + 8), load_be_u64(p + 16), load_be_u64(p + 24));
    return text;
}

const char* hncp_interval_string(char (&text)[interval_text_size], uint32_t milliseconds)
{
    snprintf(text, sizeof text, "%u.%03us", milliseconds / 1000, milliseconds % 1000);
    return text;
}

bool hncp_is_v4_mapped(const uint8_t* address)
{
    return memcmp(address, v4_mapped_prefix, sizeof v4_mapped_prefix) == 0;
}

const char* hncp_address_string(dissect_context* ctx, const uint8_t* p)
{
    field_require(ctx, p, 16);
    return hncp_is_v4_mapped(p) ? ipaddr_string(ctx, p + 12) : ip6addr_string(ctx, p);
}

// The tabs of one level; the depth is bounded by the nesting guard, and the
// indent is bounded with it.
void print_indent(dissect_context* ctx, int level)
{
    static constexpr char tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    constexpr int maximum = sizeof tabs - 1;
    ctx->print(ctx, "\n%.*s", level < maximum ? level : maximum, tabs);
}

// Bytes used, -1 for an impossible prefix length, -2 or -3 for a prefix
// longer than the value. The callers' values are never empty.
int hncp_prefix_print(dissect_context* ctx, const pdu_span& value)
{
    pdu_span s = value;
    uint8_t prefix_length;
    const uint8_t* mapped;
    char text[46];
    if (s.read_u8(ctx, &prefix_length) && prefix_length >= 96 && (mapped = s.take(ctx, 12)) != nullptr) {
        if (hncp_is_v4_mapped(mapped)) {
            const uint32_t v4_length = prefix_length - 96u;
            if (v4_length > 32)
                return -1;
            const uint32_t bytes = (v4_length + 7) / 8;
            const uint8_t* given = s.take(ctx, bytes);
            if (given == nullptr)
                return -3;
            uint8_t address[4] = {};
            memcpy(address, given, bytes);
            if (v4_length % 8 != 0)
                address[bytes - 1] &= static_cast<uint8_t>(0xff00u >> (v4_length % 8));
            char quad[16];
            snprintf(text, sizeof text, "%s/%u", ipv4_addr_to_text(address, quad, sizeof quad), v4_length);
            ctx->print(ctx, "%s", text);
            return static_cast<int>(bytes + 13);
        }
    }
    const int used = decode_ipv6_prefix(ctx, value, text, sizeof text);
    if (used < 0)
        return used;
    ctx->print(ctx, "%s", text);
    return used;
}

// DNS labels without compression; bytes used including the root label, or
// -1 when the name does not end inside the length (" (invalid)" printed then:
// the length is the value's own).
int hncp_dns_labels_print(dissect_context* ctx, pdu_span s, bool print)
{
    const uint32_t length = s.left;
    bool first = true;
    uint8_t label;
    while (s.read_u8(ctx, &label)) {
        if (label == 0)
            return static_cast<int>(length - s.left);
        if (print && !first)
            ctx->print(ctx, ".");
        first = false;
        pdu_span text;
        if (!s.sub(label, &text)) {
            if (print)
                print_packet_padded_text(ctx, s.p, s.left);
            break;
        }
        if (print)
            print_packet_padded_text(ctx, text.p, text.left);
    }
    if (print)
        print_invalid_marker(ctx);
    return -1;
}

// Names one after another through the shared printer. The option is a message
// of its own: compression pointers count from its start and the name may not
// run past its end.
bool option_names_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    return print_narrowed(ctx, p, length, [&] {
        const uint8_t* end = p + length;
        const uint8_t* name = p;
        while (name < end) {
            ctx->print(ctx, " ");
            name = domain_name_print(ctx, name, p);
            if (name == nullptr)
                return false;
        }
        return true;
    });
}

void addresses_print(dissect_context* ctx, pdu_span s, uint32_t size)
{
    while (const uint8_t* address = s.take(ctx, size))
        ctx->print(ctx, " %s", size == 4 ? ipaddr_string(ctx, address) : ip6addr_string(ctx, address));
}

// One layout for both option lists: the DHCPv4 one has 1-byte code and
// length, the DHCPv6 one 2-byte fields.
struct dhcp_option_form {
    uint32_t header_size;
    const value_name* names;
    uint32_t server_list_a; // options that carry addresses
    uint32_t server_list_b;
    uint32_t search_list; // the option that carries names
    uint32_t address_size;
};

constexpr dhcp_option_form dhcpv4_form{2, hncp_dhcpv4_option_names, 6, 42, 119, 4};
constexpr dhcp_option_form dhcpv6_form{4, hncp_dhcpv6_option_names, 23, 31, 24, 16};

bool address_list_fits(const dhcp_option_form& form, uint32_t length)
{
    if (form.address_size == 4)
        return length >= 4 && length % 4 == 0;
    return length % 16 == 0;
}

int dhcp_options_print(dissect_context* ctx, const dhcp_option_form& form, pdu_span options, int level)
{
    while (options.left > 0) {
        const uint8_t* option = options.take(ctx, form.header_size);
        if (option == nullptr)
            return -1;
        uint32_t code;
        uint32_t option_length;
        if (form.header_size == 2) {
            code = option[0];
            option_length = option[1];
        } else {
            code = load_be_u16(option);
            option_length = load_be_u16(option + 2);
        }
        print_indent(ctx, level);
        ctx->print(ctx, "%s", value_name_string(form.names, "Unknown", code));
        ctx->print(ctx, " (%u)", option_length + form.header_size);
        pdu_span data;
        if (!options.sub(option_length, &data))
            return -1;
        if (code == form.server_list_a || code == form.server_list_b) {
            if (!address_list_fits(form, option_length))
                return -1;
            addresses_print(ctx, data, form.address_size);
        } else if (code == form.search_list) {
            if (!option_names_print(ctx, data.p, data.left))
                return -1;
        }
    }
    return 0;
}

uint32_t tlv_kind(uint32_t type)
{
    if (type == 0)
        return kind_reserved;
    for (const value_name* row = hncp_tlv_names; row->value < kind_reserved; ++row)
        if (row->value == type)
            return type;
    if (type >= 44 && type <= 511)
        return kind_unassigned;
    if (type >= 768 && type <= 1023)
        return kind_private_use;
    return kind_future_use;
}

bool hncp_compact_level(const dissect_context* ctx, int level)
{
    return ctx->options.verbose < level && ctx->options.verbose <= 2;
}

struct compact_run {
    uint32_t kind = 0;
    int count = 0;
    bool first = true;
};

void hncp_compact_run_print(dissect_context* ctx, compact_run& run, int level)
{
    if (run.count < 1)
        return;
    if (!run.first)
        ctx->print(ctx, ", ");
    else if (level < 2)
        ctx->print(ctx, " ");
    else
        print_indent(ctx, level);
    run.first = false;
    ctx->print(ctx, "%s", value_name_string(hncp_tlv_names, "Easter Egg", run.kind));
    if (run.count > 1)
        ctx->print(ctx, " (x%d)", run.count);
}

void hncp_tlvs_print(dissect_context* ctx, pdu_span tlvs, int level);

// A TLV's value, all of it captured, and the level its TLV is printed at.
struct hncp_value {
    pdu_span value;
    int level;
};

// What follows the first `offset` bytes of a value; empty past its end.
pdu_span value_after(const hncp_value& v, uint32_t offset)
{
    pdu_span rest = v.value;
    if (!rest.skip(offset))
        return {rest.p, 0};
    return rest;
}

// The nested TLVs that start `offset` bytes into a value, when any room is left.
void nested_print(dissect_context* ctx, const hncp_value& v, uint32_t offset)
{
    const pdu_span rest = value_after(v, offset);
    if (rest.left > 0)
        hncp_tlvs_print(ctx, rest, v.level + 1);
}

bool prefix_result_ok(dissect_context* ctx, int used, bool length_text)
{
    if (used >= 0)
        return true;
    if (used == -1 && length_text)
        ctx->print(ctx, "(length is invalid)");
    else
        print_invalid_marker(ctx);
    return false;
}

// Value printers answer false when the rest of the level is not to be printed.
bool request_node_state_print(dissect_context* ctx, const hncp_value& v)
{
    char id_text[node_id_text_size];
    ctx->print(ctx, " NID: %s", hncp_node_id_string(v.value.p, id_text));
    return true;
}

bool node_endpoint_print(dissect_context* ctx, const hncp_value& v)
{
    char id_text[node_id_text_size];
    ctx->print(ctx, " NID: %s EPID: %08x", hncp_node_id_string(v.value.p, id_text), load_be_u32(v.value.p + 4));
    return true;
}

bool network_state_print(dissect_context* ctx, const hncp_value& v)
{
    ctx->print(ctx, " hash: %016" PRIx64, load_be_u64(v.value.p));
    return true;
}

bool node_state_print(dissect_context* ctx, const hncp_value& v)
{
    const uint32_t seqno = load_be_u32(v.value.p + 4);
    char age_text[interval_text_size];
    const char* age = hncp_interval_string(age_text, load_be_u32(v.value.p + 8));
    char id_text[node_id_text_size];
    ctx->print(ctx, " NID: %s seqno: %u %s hash: %016" PRIx64, hncp_node_id_string(v.value.p, id_text), seqno, age,
               load_be_u64(v.value.p + 12));
    nested_print(ctx, v, 20);
    return true;
}

bool peer_print(dissect_context* ctx, const hncp_value& v)
{
    char id_text[node_id_text_size];
    ctx->print(ctx, " Peer-NID: %s Peer-EPID: %08x Local-EPID: %08x", hncp_node_id_string(v.value.p, id_text),
               load_be_u32(v.value.p + 4), load_be_u32(v.value.p + 8));
    return true;
}

bool keep_alive_interval_print(dissect_context* ctx, const hncp_value& v)
{
    char interval_text[interval_text_size];
    ctx->print(ctx, " EPID: %08x Interval: %s", load_be_u32(v.value.p),
               hncp_interval_string(interval_text, load_be_u32(v.value.p + 4)));
    return true;
}

bool trust_verdict_print(dissect_context* ctx, const hncp_value& v)
{
    char hash_text[hash256_text_size];
    ctx->print(ctx, " Verdict: %u Fingerprint: %s Common Name: ", v.value.p[0],
               hncp_hash256_string(v.value.p + 4, hash_text));
    const pdu_span name = value_after(v, 36);
    print_packet_padded_text(ctx, name.p, name.left);
    return true;
}

bool hncp_version_print(dissect_context* ctx, const hncp_value& v)
{
    const uint32_t caps = load_be_u16(v.value.p + 2);
    ctx->print(ctx, " M: %u P: %u H: %u L: %u User-agent: ", caps >> 12, (caps >> 8) & 0xf, (caps >> 4) & 0xf,
               caps & 0xf);
    const pdu_span agent = value_after(v, 4);
    print_packet_padded_text(ctx, agent.p, agent.left);
    return true;
}

bool external_connection_print(dissect_context* ctx, const hncp_value& v)
{
    nested_print(ctx, v, 0);
    return true;
}

bool delegated_prefix_print(dissect_context* ctx, const hncp_value& v)
{
    char valid_text[interval_text_size];
    char preferred_text[interval_text_size];
    const char* valid = hncp_interval_string(valid_text, load_be_u32(v.value.p));
    ctx->print(ctx, " VLSO: %s PLSO: %s Prefix: ", valid,
               hncp_interval_string(preferred_text, load_be_u32(v.value.p + 4)));
    const int used = hncp_prefix_print(ctx, value_after(v, 8));
    if (prefix_result_ok(ctx, used, true))
        nested_print(ctx, v, round_up4(8 + static_cast<uint32_t>(used)));
    return true;
}

bool assigned_prefix_print(dissect_context* ctx, const hncp_value& v)
{
    const uint32_t endpoint = load_be_u32(v.value.p);
    ctx->print(ctx, " EPID: %08x Prty: %u", endpoint, v.value.p[4] & 0x0fu);
    ctx->print(ctx, " Prefix: ");
    const int used = hncp_prefix_print(ctx, value_after(v, 5));
    if (prefix_result_ok(ctx, used, false))
        nested_print(ctx, v, round_up4(5 + static_cast<uint32_t>(used)));
    return true;
}

bool node_address_print(dissect_context* ctx, const hncp_value& v)
{
    ctx->print(ctx, " EPID: %08x IP Address: %s", load_be_u32(v.value.p), hncp_address_string(ctx, v.value.p + 4));
    nested_print(ctx, v, 20);
    return true;
}

// Malformed DHCPv4 options end the level; DHCPv6 ones only their TLV.
bool dhcpv4_data_print(dissect_context* ctx, const hncp_value& v)
{
    if (dhcp_options_print(ctx, dhcpv4_form, v.value, v.level + 1) == 0)
        return true;
    print_invalid_marker(ctx);
    return false;
}

bool dhcpv6_data_print(dissect_context* ctx, const hncp_value& v)
{
    if (dhcp_options_print(ctx, dhcpv6_form, v.value, v.level + 1) < 0)
        print_invalid_marker(ctx);
    return true;
}

bool dns_delegated_zone_print(dissect_context* ctx, const hncp_value& v)
{
    const char* address = hncp_address_string(ctx, v.value.p);
    const uint32_t flags = v.value.p[16];
    ctx->print(ctx, " IP-Address: %s %c%c%c ", address, (flags & 0x04) ? 'l' : '-', (flags & 0x02) ? 'b' : '-',
               (flags & 0x01) ? 's' : '-');
    const int used = hncp_dns_labels_print(ctx, value_after(v, 17), true);
    if (used >= 0)
        nested_print(ctx, v, round_up4(17 + static_cast<uint32_t>(used)));
    return true;
}

bool domain_name_value_print(dissect_context* ctx, const hncp_value& v)
{
    ctx->print(ctx, " Domain: ");
    hncp_dns_labels_print(ctx, v.value, true);
    return true;
}

// The name must fit in the value as well as the fixed part.
bool node_name_print(dissect_context* ctx, const hncp_value& v)
{
    const uint32_t name_length = v.value.p[16];
    if (!value_after(v, 17).fits(name_length)) {
        print_invalid_marker(ctx);
        return true;
    }
    ctx->print(ctx, " IP-Address: %s Name: ", hncp_address_string(ctx, v.value.p));
    if (name_length > 63) {
        print_invalid_marker(ctx);
    } else {
        ctx->print(ctx, "\"");
        print_packet_padded_text(ctx, v.value.p + 17, name_length);
        ctx->print(ctx, "\"");
    }
    nested_print(ctx, v, round_up4(17 + name_length));
    return true;
}

bool managed_psk_print(dissect_context* ctx, const hncp_value& v)
{
    char hash_text[hash256_text_size];
    ctx->print(ctx, " PSK: %s", hncp_hash256_string(v.value.p, hash_text));
    nested_print(ctx, v, 32);
    return true;
}

bool prefix_policy_print(dissect_context* ctx, const hncp_value& v)
{
    const uint32_t policy = v.value.p[0];
    ctx->print(ctx, " type: ");
    if (policy == 0 || policy == 131) {
        if (v.value.left != 1)
            print_invalid_marker(ctx);
        else
            ctx->print(ctx, policy == 0 ? "Internet connectivity" : "Restrictive assignment");
    } else if (policy <= 128) {
        ctx->print(ctx, "Dest-Prefix: ");
        // The policy type is the prefix length byte.
        prefix_result_ok(ctx, hncp_prefix_print(ctx, v.value), true);
    } else if (policy == 129) {
        ctx->print(ctx, "DNS domain: ");
        hncp_dns_labels_print(ctx, value_after(v, 1), true);
    } else if (policy == 130) {
        ctx->print(ctx, "Opaque UTF-8: ");
        const pdu_span text = value_after(v, 1);
        print_packet_padded_text(ctx, text.p, text.left);
    } else {
        ctx->print(ctx, "Unknown (%u)", policy);
    }
    return true;
}

enum class length_rule { exact, at_least };

// A value that breaks its row's length rule prints " (invalid)" instead.
struct hncp_value_row {
    uint32_t type;
    length_rule rule;
    uint32_t length;
    bool (*print)(dissect_context* ctx, const hncp_value& v); // none: nothing to print
};

constexpr hncp_value_row hncp_value_rows[] = {
    {.type = tlv_request_network_state, .rule = length_rule::exact, .length = 0, .print = nullptr},
    {tlv_request_node_state, length_rule::exact, 4, request_node_state_print},
    {tlv_node_endpoint, length_rule::exact, 8, node_endpoint_print},
    {tlv_network_state, length_rule::exact, 8, network_state_print},
    {tlv_node_state, length_rule::at_least, 20, node_state_print},
    {tlv_peer, length_rule::exact, 12, peer_print},
    {tlv_keep_alive_interval, length_rule::at_least, 8, keep_alive_interval_print},
    {tlv_trust_verdict, length_rule::at_least, 37, trust_verdict_print},
    {tlv_hncp_version, length_rule::at_least, 5, hncp_version_print},
    {tlv_external_connection, length_rule::at_least, 0, external_connection_print},
    {tlv_delegated_prefix, length_rule::at_least, 9, delegated_prefix_print},
    {tlv_assigned_prefix, length_rule::at_least, 6, assigned_prefix_print},
    {tlv_node_address, length_rule::at_least, 20, node_address_print},
    {tlv_dhcpv4_data, length_rule::at_least, 1, dhcpv4_data_print},
    {tlv_dhcpv6_data, length_rule::at_least, 1, dhcpv6_data_print},
    {tlv_dns_delegated_zone, length_rule::at_least, 17, dns_delegated_zone_print},
    {tlv_domain_name, length_rule::at_least, 1, domain_name_value_print},
    {tlv_node_name, length_rule::at_least, 17, node_name_print},
    {tlv_managed_psk, length_rule::at_least, 32, managed_psk_print},
    {tlv_prefix_policy, length_rule::at_least, 1, prefix_policy_print},
};

// Returns false when the rest of the level is not to be printed.
bool value_print(dissect_context* ctx, uint32_t type, const hncp_value& v)
{
    for (const hncp_value_row& row : hncp_value_rows) {
        if (row.type != type)
            continue;
        const bool fits = row.rule == length_rule::exact ? v.value.left == row.length : v.value.fits(row.length);
        if (!fits) {
            print_invalid_marker(ctx);
            return true;
        }
        return row.print == nullptr || row.print(ctx, v);
    }
    return true;
}

void hncp_tlvs_print_body(dissect_context* ctx, pdu_span tlvs, int level)
{
    const bool compact = hncp_compact_level(ctx, level);
    compact_run run;
    while (tlvs.left > 0) {
        if (!compact)
            print_indent(ctx, level);
        // Whichever end comes first tells, for the header and for the value:
        // the level's end makes the TLV invalid, the capture's cuts it.
        if (!tlvs.has_or_mark(ctx, tlvs.left < 4 ? tlvs.left : 4))
            return;
        uint32_t header;
        if (!tlvs.read_be_u32(ctx, &header)) {
            print_invalid_marker(ctx);
            return;
        }
        const uint32_t type = header >> 16;
        const uint32_t body_length = header & 0xffff;
        if (!tlvs.has_or_mark(ctx, body_length < tlvs.left ? body_length : tlvs.left))
            return;
        pdu_span value;
        if (!tlvs.sub(body_length, &value)) {
            print_invalid_marker(ctx);
            return;
        }
        const uint32_t kind = tlv_kind(type);
        if (compact) {
            if (run.count > 0 && kind == run.kind) {
                ++run.count;
            } else {
                hncp_compact_run_print(ctx, run, level);
                run.kind = kind;
                run.count = 1;
            }
        } else {
            ctx->print(ctx, "%s", value_name_string(hncp_tlv_names, "Easter Egg (42)", kind));
            if (kind >= kind_reserved)
                ctx->print(ctx, ": type=%u", type);
            ctx->print(ctx, " (%u)", body_length + 4);
            if (!value_print(ctx, type, {value, level}))
                return;
        }
        // Padding that runs past the level ends it.
        if (!tlvs.skip(round_up4(body_length) - body_length))
            break;
    }
    hncp_compact_run_print(ctx, run, level);
}

void hncp_tlvs_print(dissect_context* ctx, pdu_span tlvs, int level)
{
    // Each level is a call: a packet of nested TLVs cannot take the stack.
    print_nested(ctx, [&] { hncp_tlvs_print_body(ctx, tlvs, level); });
}

} // namespace

void hncp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "hncp";
    const uint32_t length = pdu.left;
    ctx->print(ctx, "hncp (%u)", length);
    hncp_tlvs_print(ctx, pdu, 1);
}
