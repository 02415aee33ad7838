// DHCPv6: client/server and relay messages and their options. Options that
// carry options are walked again, and a relayed message re-enters the message
// printer; every level goes through print_nested.
#include <algorithm>
#include <array>
#include <iterator>

#include "dissect/core/dissect.h"

namespace
{

constexpr uint32_t dhcp6_header_length = 4;
constexpr uint32_t dhcp6_relay_header_length = 34;
enum : uint8_t { dhcp6_relay_forward = 12, dhcp6_relay_reply = 13 };

// Indexed by the type; "msgtype-<type>" for the rest.
constexpr const char* dhcp6_message_type_names_by_type[] = {
    nullptr,   "solicit", "advertise", "request",     "confirm",    "renew",            "rebind", "reply",
    "release", "decline", "reconfigure", "inf-req", "relay-fwd", "relay-reply", "leasequery", "leasequery-reply",
};

constexpr value_name dhcp6_option_names[] = {
    {1, "client-ID"},
    {2, "server-ID"},
    {3, "IA_NA"},
    {4, "IA_TA"},
    {5, "IA_ADDR"},
    {6, "option-request"},
    {7, "preference"},
    {8, "elapsed-time"},
    {9, "relay-message"},
    {11, "authentication"},
    {12, "server-unicast"},
    {13, "status-code"},
    {14, "rapid-commit"},
    {15, "user-class"},
    {16, "vendor-class"},
    {17, "vendor-specific-info"},
    {18, "interface-ID"},
    {19, "reconfigure-message"},
    {20, "reconfigure-accept"},
    {21, "SIP-servers-domain"},
    {22, "SIP-servers-address"},
    {23, "DNS-server"},
    {24, "DNS-search-list"},
    {25, "IA_PD"},
    {26, "IA_PD-prefix"},
    {27, "NIS-server"},
    {28, "NIS+-server"},
    {29, "NIS-domain-name"},
    {30, "NIS+-domain-name"},
    {31, "SNTP-servers"},
    {32, "lifetime"},
    {33, "BCMCS-domain-name"},
    {34, "BCMCS-server"},
    {36, "Geoconf-Civic"},
    {37, "Remote-ID"},
    {38, "Subscriber-ID"},
    {39, "Client-FQDN"},
    {40, "PANA-agent"},
    {41, "POSIX-timezone"},
    {42, "POSIX-tz-database"},
    {43, "Echo-request-option"},
    {44, "Lease-query"},
    {45, "LQ-client-data"},
    {46, "Clt-time"},
    {47, "LQ-relay-data"},
    {48, "LQ-client-link"},
    {56, "NTP-server"},
    {59, "Bootfile-URL"},
    {64, "AFTR-Name"},
    {112, "MUD-URL"},
    {136, "SZTP-redirect"},
    {0, nullptr},
};

// Options are looked up by code in tables indexed by it, up to the highest
// code either table lists; a row beyond it fails to compile.
constexpr uint16_t dhcp6_highest_named_option = 136;

constexpr auto dhcp6_option_names_by_code = [] {
    std::array<const char*, dhcp6_highest_named_option + 1> names{};
    for (const value_name& row : dhcp6_option_names)
        if (row.name != nullptr)
            names[row.value] = row.name;
    return names;
}();

// The option's name, "opt_<code>" for a code without one.
void dhcp6_option_name_print(dissect_context* ctx, uint16_t code)
{
    if (code < dhcp6_option_names_by_code.size() && dhcp6_option_names_by_code[code] != nullptr) {
        print_string(ctx, dhcp6_option_names_by_code[code]);
        return;
    }
    char text[24];
    print_composed(ctx, text, text_builder(text).literal("opt_").decimal(code));
}

constexpr value_name dhcp6_status_names[] = {
    {0, "Success"},       {1, "UnspecFail"},     {2, "NoAddrsAvail"},   {3, "NoBinding"},
    {4, "NotOnLink"},     {5, "UseMulticast"},   {6, "NoPrefixAvail"},  {7, "UnknownQueryType"},
    {8, "MalformedQuery"}, {9, "NotConfigured"}, {10, "NotAllowed"},    {0, nullptr},
};

const char* dhcp6_status_name(uint32_t code)
{
    if (code >= 256)
        return "INVALID code";
    return value_name_string(dhcp6_status_names, "code%u", code);
}

void dhcp6_options_print(dissect_context* ctx, const uint8_t* start, const uint8_t* end);

// The data of one option, wholly captured and inside its list.
struct dhcp6_option {
    uint16_t code;
    const uint8_t* data;
    uint32_t length;
    const uint8_t* end() const { return data + length; }
};

// False when the option ended its list (no ")" for it).
using dhcp6_option_printer = bool (*)(dissect_context* ctx, const dhcp6_option& o);

bool dhcp6_close(dissect_context* ctx)
{
    print_literal(ctx, ")");
    return true;
}

bool dhcp6_wrong_size(dissect_context* ctx)
{
    print_literal(ctx, " ?)");
    return true;
}

// The option's data from `from` on, when there is any, as a nested list.
void dhcp6_inner_options_print(dissect_context* ctx, const dhcp6_option& o, uint32_t from)
{
    if (o.length > from)
        dhcp6_options_print(ctx, o.data + from, o.end());
}

bool dhcp6_duid_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length < 2)
        return dhcp6_wrong_size(ctx);
    uint16_t type = load_be_u16(o.data);
    switch (type) {
    case 1:
        if (o.length < 8)
            return dhcp6_wrong_size(ctx);
        print_literal(ctx, " hwaddr/time type ");
        print_unsigned(ctx, load_be_u16(o.data + 2));
        print_literal(ctx, " time ");
        print_unsigned(ctx, load_be_u32(o.data + 4));
        print_char(ctx, ' ');
        print_packet_hex(ctx, o.data + 8, o.length - 8);
        break;
    case 2:
        if (o.length < 6)
            return dhcp6_wrong_size(ctx);
        ctx->print(ctx, " enterprise %u ", load_be_u32(o.data + 2));
        print_packet_hex(ctx, o.data + 6, o.length - 6);
        break;
    case 3:
        if (o.length < 4)
            return dhcp6_wrong_size(ctx);
        ctx->print(ctx, " hwaddr type %u ", load_be_u16(o.data + 2));
        print_packet_hex(ctx, o.data + 4, o.length - 4);
        break;
    case 4:
        print_literal(ctx, " uuid ");
        if (o.length != 18)
            return dhcp6_wrong_size(ctx);
        print_packet_hex(ctx, o.data + 2, 16);
        break;
    default:
        ctx->print(ctx, " type %u", type);
        break;
    }
    return dhcp6_close(ctx);
}

bool dhcp6_ia_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length < 12)
        return dhcp6_wrong_size(ctx);
    char text[64];
    text_builder t(text);
    t.literal(" IAID:").decimal(load_be_u32(o.data)).literal(" T1:").decimal(load_be_u32(o.data + 4));
    print_composed(ctx, text, t.literal(" T2:").decimal(load_be_u32(o.data + 8)));
    dhcp6_inner_options_print(ctx, o, 12);
    return dhcp6_close(ctx);
}

bool dhcp6_ia_ta_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length < 4)
        return dhcp6_wrong_size(ctx);
    ctx->print(ctx, " IAID:%u", load_be_u32(o.data));
    dhcp6_inner_options_print(ctx, o, 4);
    return dhcp6_close(ctx);
}

bool dhcp6_ia_addr_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length < 24)
        return dhcp6_wrong_size(ctx);
    print_char(ctx, ' ');
    print_string(ctx, ip6addr_string(ctx, o.data));
    char text[64];
    text_builder t(text);
    t.literal(" pltime:").decimal(load_be_u32(o.data + 16));
    print_composed(ctx, text, t.literal(" vltime:").decimal(load_be_u32(o.data + 20)));
    dhcp6_inner_options_print(ctx, o, 24);
    return dhcp6_close(ctx);
}

bool dhcp6_ia_prefix_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length < 25)
        return dhcp6_wrong_size(ctx);
    ctx->print(ctx, " %s/%u", ip6addr_string(ctx, o.data + 9), o.data[8]);
    ctx->print(ctx, " pltime:%u vltime:%u", load_be_u32(o.data), load_be_u32(o.data + 4));
    dhcp6_inner_options_print(ctx, o, 25);
    return dhcp6_close(ctx);
}

bool dhcp6_option_codes_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length % 2 != 0)
        return dhcp6_wrong_size(ctx);
    for (uint32_t i = 0; i < o.length; i += 2) {
        print_char(ctx, ' ');
        dhcp6_option_name_print(ctx, load_be_u16(o.data + i));
    }
    return dhcp6_close(ctx);
}

bool dhcp6_u8_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length != 1)
        return dhcp6_wrong_size(ctx);
    print_char(ctx, ' ');
    print_unsigned(ctx, o.data[0]);
    print_char(ctx, ')');
    return true;
}

bool dhcp6_u16_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length != 2)
        return dhcp6_wrong_size(ctx);
    print_char(ctx, ' ');
    print_unsigned(ctx, load_be_u16(o.data));
    print_char(ctx, ')');
    return true;
}

bool dhcp6_u32_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length != 4)
        return dhcp6_wrong_size(ctx);
    print_char(ctx, ' ');
    print_unsigned(ctx, load_be_u32(o.data));
    print_char(ctx, ')');
    return true;
}

// The relayed message's group closes once, so the option's own group stays
// open: scripts match the text as it is. The relayed message sees nothing
// beyond its option.
bool dhcp6_relay_message_print(dissect_context* ctx, const dhcp6_option& o)
{
    print_literal(ctx, " (");
    print_narrowed(ctx, o.data, o.length, [&] { dhcp6_print(ctx, o.data, o.length); });
    return dhcp6_close(ctx);
}

void dhcp6_words_print(dissect_context* ctx, const uint8_t* p, int count, const char* format)
{
    for (int i = 0; i < count; ++i)
        ctx->print(ctx, format, load_be_u32(p + 4 * i));
}

void dhcp6_delayed_auth_print(dissect_context* ctx, const uint8_t* info, uint32_t length)
{
    if (length == 0)
        return;
    if (length < 20) {
        print_literal(ctx, " ??");
        return;
    }
    uint32_t realm = length - 20;
    if (realm != 0) {
        print_literal(ctx, ", realm: ");
        print_packet_hex(ctx, info, realm);
    }
    ctx->print(ctx, ", key ID: %08x", load_be_u32(info + realm));
    print_literal(ctx, ", HMAC-MD5:");
    dhcp6_words_print(ctx, info + realm + 4, 4, " %08x");
}

void dhcp6_reconfigure_auth_print(dissect_context* ctx, const uint8_t* info, uint32_t length)
{
    if (length != 17) {
        print_literal(ctx, " ??");
        return;
    }
    print_string(ctx, info[0] == 1 ? " reconfig-key" : info[0] == 2 ? " type: HMAC-MD5" : " type: ??");
    print_literal(ctx, " value:");
    dhcp6_words_print(ctx, info + 1, 4, " %08x");
}

bool dhcp6_auth_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length < 11)
        return dhcp6_wrong_size(ctx);
    uint8_t protocol = o.data[0];
    if (protocol == 2)
        print_literal(ctx, " proto: delayed");
    else if (protocol == 3)
        print_literal(ctx, " proto: reconfigure");
    else
        ctx->print(ctx, " proto: %u", protocol);
    if (o.data[1] == 1)
        print_literal(ctx, ", alg: HMAC-MD5");
    else
        ctx->print(ctx, ", alg: %u", o.data[1]);
    if (o.data[2] == 0)
        print_literal(ctx, ", RDM: mono");
    else
        ctx->print(ctx, ", RDM: %u", o.data[2]);
    print_literal(ctx, ", RD:");
    for (uint32_t i = 3; i < 11; i += 2)
        ctx->print(ctx, " %04x", load_be_u16(o.data + i));
    const uint8_t* info = o.data + 11;
    uint32_t info_length = o.length - 11;
    if (protocol == 2)
        dhcp6_delayed_auth_print(ctx, info, info_length);
    else if (protocol == 3)
        dhcp6_reconfigure_auth_print(ctx, info, info_length);
    else
        print_literal(ctx, " ??");
    return dhcp6_close(ctx);
}

bool dhcp6_status_code_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length < 2)
        return dhcp6_wrong_size(ctx);
    ctx->print(ctx, " %s)", dhcp6_status_name(load_be_u16(o.data)));
    return true;
}

bool dhcp6_empty_print(dissect_context* ctx, const dhcp6_option&)
{
    return dhcp6_close(ctx);
}

// {16-bit length, bytes} items.
bool dhcp6_item_list_print(dissect_context* ctx, const dhcp6_option& o)
{
    print_literal(ctx, " ");
    uint32_t at = 0;
    for (bool first = true; o.length - at > 1; first = false) {
        if (!first)
            print_literal(ctx, ",");
        uint32_t item = load_be_u16(o.data + at);
        if (item + 2 > o.length - at)
            break;
        print_packet_text(ctx, o.data + at + 2, item);
        at += item + 2;
    }
    if (at != o.length)
        print_literal(ctx, " ?");
    return dhcp6_close(ctx);
}

// At most ten bytes of an identifier in hex from `from` on.
bool dhcp6_id_head_print(dissect_context* ctx, const dhcp6_option& o, uint32_t from)
{
    uint32_t shown = o.length - from < 10 ? o.length - from : 10;
    print_packet_hex(ctx, o.data + from, shown);
    print_literal(ctx, "...)");
    return true;
}

bool dhcp6_interface_id_print(dissect_context* ctx, const dhcp6_option& o)
{
    print_literal(ctx, " ");
    return dhcp6_id_head_print(ctx, o, 0);
}

bool dhcp6_remote_id_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length < 4)
        return dhcp6_wrong_size(ctx);
    ctx->print(ctx, " %u ", load_be_u32(o.data));
    return dhcp6_id_head_print(ctx, o, 4);
}

bool dhcp6_lq_relay_data_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length < 16)
        return dhcp6_wrong_size(ctx);
    ctx->print(ctx, " %s ", ip6addr_string(ctx, o.data));
    return dhcp6_id_head_print(ctx, o, 16);
}

bool dhcp6_reconfigure_message_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length != 1)
        return dhcp6_wrong_size(ctx);
    if (o.data[0] == 5)
        print_literal(ctx, " for renew)");
    else if (o.data[0] == 11)
        print_literal(ctx, " for inf-req)");
    else
        ctx->print(ctx, " for ??\?(%02x))", o.data[0]);
    return true;
}

// Option ends are passed as the names' message start: every compression
// pointer then lands outside the option and is refused.
bool dhcp6_domain_list_print(dissect_context* ctx, const dhcp6_option& o)
{
    const uint8_t* at = o.data;
    while (at < o.end()) {
        print_literal(ctx, " ");
        at = domain_name_print(ctx, at, o.end());
        if (at == nullptr) {
            print_truncation_marker(ctx);
            return false;
        }
    }
    return dhcp6_close(ctx);
}

bool dhcp6_address_list_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length % 16 != 0)
        return dhcp6_wrong_size(ctx);
    for (uint32_t i = 0; i < o.length; i += 16)
        ctx->print(ctx, " %s", ip6addr_string(ctx, o.data + i));
    return dhcp6_close(ctx);
}

bool dhcp6_nul_text_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length < 5)
        return dhcp6_wrong_size(ctx);
    print_literal(ctx, " ");
    print_packet_padded_text(ctx, o.data, o.length);
    return dhcp6_close(ctx);
}

bool dhcp6_text_print(dissect_context* ctx, const dhcp6_option& o)
{
    print_literal(ctx, " ");
    print_packet_text(ctx, o.data, o.length);
    return dhcp6_close(ctx);
}

bool dhcp6_lease_query_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length < 17)
        return dhcp6_wrong_size(ctx);
    if (o.data[0] == 1)
        print_literal(ctx, " by-address");
    else if (o.data[0] == 2)
        print_literal(ctx, " by-clientID");
    else
        ctx->print(ctx, " type_%u", o.data[0]);
    ctx->print(ctx, " %s", ip6addr_string(ctx, o.data + 1));
    dhcp6_inner_options_print(ctx, o, 17);
    return dhcp6_close(ctx);
}

bool dhcp6_lq_client_data_print(dissect_context* ctx, const dhcp6_option& o)
{
    dhcp6_inner_options_print(ctx, o, 0);
    return dhcp6_close(ctx);
}

bool dhcp6_ntp_server_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length < 4)
        return dhcp6_wrong_size(ctx);
    uint32_t at = 0;
    while (at < o.length) {
        const uint8_t* sub = o.data + at;
        uint16_t code = fetch_be_u16(ctx, sub);
        uint32_t length = fetch_be_u16(ctx, sub + 2);
        if (uint64_t{at} + 4 + length > o.length) {
            print_truncation_marker(ctx);
            return false;
        }
        ctx->print(ctx, " subopt:%u", code);
        const uint8_t* value = sub + 4;
        if (code == 1 || code == 2) {
            if (length == 16)
                ctx->print(ctx, " %s", ip6addr_string(ctx, value));
            else
                print_literal(ctx, " ?");
        } else if (code == 3) {
            print_literal(ctx, " ");
            if (domain_name_print(ctx, value, value + length) == nullptr) {
                print_truncation_marker(ctx);
                return false;
            }
        } else {
            print_literal(ctx, " ?");
        }
        at += 4 + length;
    }
    return dhcp6_close(ctx);
}

// Length-prefixed labels up to a zero byte, each bounded by the option.
bool dhcp6_aftr_name_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (o.length < 3)
        return dhcp6_wrong_size(ctx);
    print_literal(ctx, " ");
    uint32_t at = 0;
    while (at < o.length && o.data[at] != 0) {
        uint32_t label = o.data[at];
        if (label >= o.length - at - 1) {
            print_literal(ctx, " ?");
            break;
        }
        print_packet_padded_text(ctx, o.data + at + 1, label);
        at += label + 1;
        if (o.data[at] != 0)
            print_literal(ctx, ".");
    }
    return dhcp6_close(ctx);
}

struct dhcp6_option_row {
    uint16_t code;
    dhcp6_option_printer print;
};

// Codes not listed print their name and ")".
constexpr dhcp6_option_row dhcp6_option_printers[] = {
    {1, dhcp6_duid_print},
    {2, dhcp6_duid_print},
    {3, dhcp6_ia_print},
    {4, dhcp6_ia_ta_print},
    {5, dhcp6_ia_addr_print},
    {6, dhcp6_option_codes_print},
    {7, dhcp6_u8_print},
    {8, dhcp6_u16_print},
    {9, dhcp6_relay_message_print},
    {11, dhcp6_auth_print},
    {13, dhcp6_status_code_print},
    {14, dhcp6_empty_print},
    {15, dhcp6_item_list_print},
    {18, dhcp6_interface_id_print},
    {19, dhcp6_reconfigure_message_print},
    {20, dhcp6_empty_print},
    {21, dhcp6_domain_list_print},
    {22, dhcp6_address_list_print},
    {23, dhcp6_address_list_print},
    {24, dhcp6_domain_list_print},
    {25, dhcp6_ia_print},
    {26, dhcp6_ia_prefix_print},
    {27, dhcp6_address_list_print},
    {28, dhcp6_address_list_print},
    {31, dhcp6_address_list_print},
    {32, dhcp6_u32_print},
    {34, dhcp6_address_list_print},
    {37, dhcp6_remote_id_print},
    {38, dhcp6_interface_id_print},
    {40, dhcp6_address_list_print},
    {41, dhcp6_nul_text_print},
    {42, dhcp6_nul_text_print},
    {43, dhcp6_option_codes_print},
    {44, dhcp6_lease_query_print},
    {45, dhcp6_lq_client_data_print},
    {46, dhcp6_u32_print},
    {47, dhcp6_lq_relay_data_print},
    {48, dhcp6_address_list_print},
    {56, dhcp6_ntp_server_print},
    {59, dhcp6_text_print},
    {64, dhcp6_aftr_name_print},
    {112, dhcp6_nul_text_print},
    {136, dhcp6_item_list_print},
};

constexpr auto dhcp6_option_printers_by_code = [] {
    std::array<dhcp6_option_printer, dhcp6_highest_named_option + 1> printers{};
    for (dhcp6_option_printer& print : printers)
        print = dhcp6_empty_print;
    for (const dhcp6_option_row& row : dhcp6_option_printers)
        printers[row.code] = row.print;
    return printers;
}();

dhcp6_option_printer dhcp6_printer_for(uint16_t code)
{
    if (code < dhcp6_option_printers_by_code.size())
        return dhcp6_option_printers_by_code[code];
    return dhcp6_empty_print;
}

// Options from start to end, both inside the captured bytes.
void dhcp6_options_print_body(dissect_context* ctx, const uint8_t* start, const uint8_t* end)
{
    pdu_span rest{start, start < end ? static_cast<uint32_t>(end - start) : 0};
    while (rest.left > 0) {
        uint16_t code = 0;
        uint16_t length = 0;
        pdu_span data;
        if (!rest.read_be_u16(ctx, &code) || !rest.read_be_u16(ctx, &length) || !rest.sub(length, &data)) {
            print_truncation_marker(ctx);
            return;
        }
        print_literal(ctx, " (");
        dhcp6_option_name_print(ctx, code);
        if (!data.has_or_mark(ctx, length))
            return;
        if (!dhcp6_printer_for(code)(ctx, {code, data.p, length}))
            return;
    }
}

void dhcp6_options_print(dissect_context* ctx, const uint8_t* start, const uint8_t* end)
{
    print_nested(ctx, [&] { dhcp6_options_print_body(ctx, start, end); });
}

} // namespace

void dhcp6_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "dhcp6";
    print_literal(ctx, "dhcp6");
    uint32_t captured = bytes_available_after(ctx, p);
    const uint8_t* end = p + (length < captured ? length : captured);
    if (!field_available(ctx, p, dhcp6_header_length)) {
        print_truncation_marker(ctx);
        return;
    }
    uint8_t type = p[0];
    constexpr size_t type_most = std::max(longest_name(dhcp6_message_type_names_by_type), sizeof "msgtype-255" - 1);
    char text[1 + type_most + sizeof " (xid=ffffffff" - 1];
    text_builder t(text);
    t.character(' ');
    if (type < std::size(dhcp6_message_type_names_by_type) && dhcp6_message_type_names_by_type[type] != nullptr)
        t.string(dhcp6_message_type_names_by_type[type]);
    else
        t.literal("msgtype-").decimal(type);
    if (ctx->options.verbose < 1) {
        print_composed(ctx, text, t);
        return;
    }
    t.literal(" (");
    const uint8_t* options;
    if (type == dhcp6_relay_forward || type == dhcp6_relay_reply) {
        // Each address is fetched before its label is printed.
        print_composed(ctx, text, t);
        const char* link = fetch_ip6addr_string(ctx, p + 2);
        print_literal(ctx, "linkaddr=");
        print_string(ctx, link);
        const char* peer = fetch_ip6addr_string(ctx, p + 18);
        print_literal(ctx, " peeraddr=");
        print_string(ctx, peer);
        options = p + dhcp6_relay_header_length;
    } else {
        print_composed(ctx, text, t.literal("xid=").hex(load_be_u32(p) & 0xffffffu, 1));
        options = p + dhcp6_header_length;
    }
    dhcp6_options_print(ctx, options, end);
    print_literal(ctx, ")");
}
