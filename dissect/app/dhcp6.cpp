// DHCPv6: client/server and relay messages and their options. Options that
// carry options are walked again, and a relayed message re-enters the message
// printer; every level goes through print_nested.
#include "dissect/app/dhcp6.h"
#include "dissect/core/addresses.h"
#include "dissect/core/domain_name.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace
{

constexpr uint32_t dhcp6_header_length = 4;
constexpr uint32_t dhcp6_relay_header_length = 34;
enum : uint8_t { dhcp6_relay_forward = 12, dhcp6_relay_reply = 13 };

// Indexed by the type; "msgtype-<type>" for the rest.
constexpr const char* dhcp6_message_type_names_by_type[] = {
    nullptr,   "solicit", "advertise",   "request", "confirm",   "renew",       "rebind",     "reply",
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
    {0, "Success"},        {1, "UnspecFail"},    {2, "NoAddrsAvail"},  {3, "NoBinding"},
    {4, "NotOnLink"},      {5, "UseMulticast"},  {6, "NoPrefixAvail"}, {7, "UnknownQueryType"},
    {8, "MalformedQuery"}, {9, "NotConfigured"}, {10, "NotAllowed"},   {0, nullptr},
};

const char* dhcp6_status_name(uint32_t code)
{
    if (code >= 256)
        return "INVALID code";
    return value_name_string(dhcp6_status_names, "code%u", code);
}

void dhcp6_options_print(dissect_context* ctx, pdu_span options);

// One option: its data is wholly captured and inside its list, so reads
// through it fail only past the option's end.
struct dhcp6_option {
    uint16_t code;
    pdu_span data;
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

// The options after an option's fixed part, when there are any.
void dhcp6_inner_options_print(dissect_context* ctx, pdu_span rest)
{
    if (rest.left > 0)
        dhcp6_options_print(ctx, rest);
}

void dhcp6_hex_print(dissect_context* ctx, pdu_span s)
{
    print_packet_hex(ctx, s.p, s.left);
}

bool dhcp6_duid_print(dissect_context* ctx, const dhcp6_option& o)
{
    pdu_span s = o.data;
    uint16_t type;
    if (!s.read_be_u16(ctx, &type))
        return dhcp6_wrong_size(ctx);
    const uint8_t* fixed;
    switch (type) {
    case 1:
        if ((fixed = s.take(ctx, 6)) == nullptr)
            return dhcp6_wrong_size(ctx);
        print_literal(ctx, " hwaddr/time type ");
        print_unsigned(ctx, load_be_u16(fixed));
        print_literal(ctx, " time ");
        print_unsigned(ctx, load_be_u32(fixed + 2));
        print_char(ctx, ' ');
        dhcp6_hex_print(ctx, s);
        break;
    case 2:
        if ((fixed = s.take(ctx, 4)) == nullptr)
            return dhcp6_wrong_size(ctx);
        ctx->print(ctx, " enterprise %u ", load_be_u32(fixed));
        dhcp6_hex_print(ctx, s);
        break;
    case 3:
        if ((fixed = s.take(ctx, 2)) == nullptr)
            return dhcp6_wrong_size(ctx);
        ctx->print(ctx, " hwaddr type %u ", load_be_u16(fixed));
        dhcp6_hex_print(ctx, s);
        break;
    case 4:
        print_literal(ctx, " uuid ");
        if (s.left != 16)
            return dhcp6_wrong_size(ctx);
        dhcp6_hex_print(ctx, s);
        break;
    default:
        ctx->print(ctx, " type %u", type);
        break;
    }
    return dhcp6_close(ctx);
}

// IAID, T1, T2.
bool dhcp6_ia_print(dissect_context* ctx, const dhcp6_option& o)
{
    pdu_span s = o.data;
    const uint8_t* fixed = s.take(ctx, 12);
    if (fixed == nullptr)
        return dhcp6_wrong_size(ctx);
    char text[64];
    text_builder t(text);
    t.literal(" IAID:").decimal(load_be_u32(fixed)).literal(" T1:").decimal(load_be_u32(fixed + 4));
    print_composed(ctx, text, t.literal(" T2:").decimal(load_be_u32(fixed + 8)));
    dhcp6_inner_options_print(ctx, s);
    return dhcp6_close(ctx);
}

bool dhcp6_ia_ta_print(dissect_context* ctx, const dhcp6_option& o)
{
    pdu_span s = o.data;
    uint32_t iaid;
    if (!s.read_be_u32(ctx, &iaid))
        return dhcp6_wrong_size(ctx);
    ctx->print(ctx, " IAID:%u", iaid);
    dhcp6_inner_options_print(ctx, s);
    return dhcp6_close(ctx);
}

// Address, preferred and valid lifetimes.
bool dhcp6_ia_addr_print(dissect_context* ctx, const dhcp6_option& o)
{
    pdu_span s = o.data;
    const uint8_t* fixed = s.take(ctx, 24);
    if (fixed == nullptr)
        return dhcp6_wrong_size(ctx);
    print_char(ctx, ' ');
    print_string(ctx, ip6addr_string(ctx, fixed));
    char text[64];
    text_builder t(text);
    t.literal(" pltime:").decimal(load_be_u32(fixed + 16));
    print_composed(ctx, text, t.literal(" vltime:").decimal(load_be_u32(fixed + 20)));
    dhcp6_inner_options_print(ctx, s);
    return dhcp6_close(ctx);
}

// Preferred and valid lifetimes, prefix length, prefix.
bool dhcp6_ia_prefix_print(dissect_context* ctx, const dhcp6_option& o)
{
    pdu_span s = o.data;
    const uint8_t* fixed = s.take(ctx, 25);
    if (fixed == nullptr)
        return dhcp6_wrong_size(ctx);
    ctx->print(ctx, " %s/%u", ip6addr_string(ctx, fixed + 9), fixed[8]);
    ctx->print(ctx, " pltime:%u vltime:%u", load_be_u32(fixed), load_be_u32(fixed + 4));
    dhcp6_inner_options_print(ctx, s);
    return dhcp6_close(ctx);
}

bool dhcp6_option_codes_print(dissect_context* ctx, const dhcp6_option& o)
{
    pdu_span s = o.data;
    if (s.left % 2 != 0)
        return dhcp6_wrong_size(ctx);
    uint16_t code;
    while (s.read_be_u16(ctx, &code)) {
        print_char(ctx, ' ');
        dhcp6_option_name_print(ctx, code);
    }
    return dhcp6_close(ctx);
}

// The option's data as one number `width` bytes wide; false for any other size.
template <uint32_t width> bool dhcp6_whole_number(dissect_context* ctx, pdu_span s, uint32_t* value)
{
    const uint8_t* at = s.take(ctx, width);
    if (at == nullptr || s.left != 0)
        return false;
    *value = width == 1 ? at[0] : width == 2 ? load_be_u16(at) : load_be_u32(at);
    return true;
}

template <uint32_t width> bool dhcp6_unsigned_print(dissect_context* ctx, const dhcp6_option& o)
{
    uint32_t value;
    if (!dhcp6_whole_number<width>(ctx, o.data, &value))
        return dhcp6_wrong_size(ctx);
    print_char(ctx, ' ');
    print_unsigned(ctx, value);
    print_char(ctx, ')');
    return true;
}

// The relayed message's group closes once, so the option's own group stays
// open: scripts match the text as it is. The relayed message sees nothing
// beyond its option.
bool dhcp6_relay_message_print(dissect_context* ctx, const dhcp6_option& o)
{
    // A relayed message too short for its header is the option's wrong size,
    // not read from the options after it.
    const bool relay = o.data.fits(1) && (o.data.p[0] == dhcp6_relay_forward || o.data.p[0] == dhcp6_relay_reply);
    if (!o.data.fits(relay ? dhcp6_relay_header_length : dhcp6_header_length))
        return dhcp6_wrong_size(ctx);
    print_literal(ctx, " (");
    print_narrowed(ctx, o.data.p, o.data.left, [&] { dhcp6_print(ctx, o.data); });
    return dhcp6_close(ctx);
}

// Four 32-bit words as " %08x"; the caller has seen that they are there.
void dhcp6_words_print(dissect_context* ctx, pdu_span* s)
{
    uint32_t word;
    for (int i = 0; i < 4 && s->read_be_u32(ctx, &word); ++i)
        ctx->print(ctx, " %08x", word);
}

// A realm, a key id and an HMAC-MD5 of four words: the last 20 bytes are
// fixed, whatever comes before them is the realm.
void dhcp6_delayed_auth_print(dissect_context* ctx, pdu_span info)
{
    if (info.left == 0)
        return;
    pdu_span realm;
    uint32_t key_id;
    if (!info.fits(20) || !info.sub(info.left - 20, &realm) || !info.read_be_u32(ctx, &key_id)) {
        print_literal(ctx, " ??");
        return;
    }
    if (realm.left != 0) {
        print_literal(ctx, ", realm: ");
        dhcp6_hex_print(ctx, realm);
    }
    ctx->print(ctx, ", key ID: %08x", key_id);
    print_literal(ctx, ", HMAC-MD5:");
    dhcp6_words_print(ctx, &info);
}

void dhcp6_reconfigure_auth_print(dissect_context* ctx, pdu_span info)
{
    uint8_t type;
    if (info.left != 17 || !info.read_u8(ctx, &type)) {
        print_literal(ctx, " ??");
        return;
    }
    print_string(ctx, type == 1 ? " reconfig-key" : type == 2 ? " type: HMAC-MD5" : " type: ??");
    print_literal(ctx, " value:");
    dhcp6_words_print(ctx, &info);
}

bool dhcp6_auth_print(dissect_context* ctx, const dhcp6_option& o)
{
    pdu_span s = o.data;
    // protocol, algorithm, replay-detection method, 64 bits of replay detection
    const uint8_t* fixed = s.take(ctx, 11);
    if (fixed == nullptr)
        return dhcp6_wrong_size(ctx);
    uint8_t protocol = fixed[0];
    if (protocol == 2)
        print_literal(ctx, " proto: delayed");
    else if (protocol == 3)
        print_literal(ctx, " proto: reconfigure");
    else
        ctx->print(ctx, " proto: %u", protocol);
    if (fixed[1] == 1)
        print_literal(ctx, ", alg: HMAC-MD5");
    else
        ctx->print(ctx, ", alg: %u", fixed[1]);
    if (fixed[2] == 0)
        print_literal(ctx, ", RDM: mono");
    else
        ctx->print(ctx, ", RDM: %u", fixed[2]);
    print_literal(ctx, ", RD:");
    for (uint32_t i = 3; i < 11; i += 2)
        ctx->print(ctx, " %04x", load_be_u16(fixed + i));
    if (protocol == 2)
        dhcp6_delayed_auth_print(ctx, s);
    else if (protocol == 3)
        dhcp6_reconfigure_auth_print(ctx, s);
    else
        print_literal(ctx, " ??");
    return dhcp6_close(ctx);
}

bool dhcp6_status_code_print(dissect_context* ctx, const dhcp6_option& o)
{
    pdu_span s = o.data;
    uint16_t code;
    if (!s.read_be_u16(ctx, &code))
        return dhcp6_wrong_size(ctx);
    ctx->print(ctx, " %s)", dhcp6_status_name(code));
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
    pdu_span s = o.data;
    bool whole = true;
    for (bool first = true; s.left > 1; first = false) {
        if (!first)
            print_literal(ctx, ",");
        uint16_t length;
        pdu_span item;
        if (!s.read_be_u16(ctx, &length) || !s.sub(length, &item)) {
            whole = false;
            break;
        }
        print_packet_text(ctx, item.p, item.left);
    }
    if (!whole || s.left != 0)
        print_literal(ctx, " ?");
    return dhcp6_close(ctx);
}

// At most ten bytes of an identifier in hex.
bool dhcp6_id_head_print(dissect_context* ctx, pdu_span id)
{
    print_packet_hex(ctx, id.p, id.left < 10 ? id.left : 10);
    print_literal(ctx, "...)");
    return true;
}

bool dhcp6_interface_id_print(dissect_context* ctx, const dhcp6_option& o)
{
    print_literal(ctx, " ");
    return dhcp6_id_head_print(ctx, o.data);
}

bool dhcp6_remote_id_print(dissect_context* ctx, const dhcp6_option& o)
{
    pdu_span s = o.data;
    uint32_t enterprise;
    if (!s.read_be_u32(ctx, &enterprise))
        return dhcp6_wrong_size(ctx);
    ctx->print(ctx, " %u ", enterprise);
    return dhcp6_id_head_print(ctx, s);
}

bool dhcp6_lq_relay_data_print(dissect_context* ctx, const dhcp6_option& o)
{
    pdu_span s = o.data;
    const uint8_t* peer = s.take(ctx, 16);
    if (peer == nullptr)
        return dhcp6_wrong_size(ctx);
    ctx->print(ctx, " %s ", ip6addr_string(ctx, peer));
    return dhcp6_id_head_print(ctx, s);
}

bool dhcp6_reconfigure_message_print(dissect_context* ctx, const dhcp6_option& o)
{
    uint32_t type;
    if (!dhcp6_whole_number<1>(ctx, o.data, &type))
        return dhcp6_wrong_size(ctx);
    if (type == 5)
        print_literal(ctx, " for renew)");
    else if (type == 11)
        print_literal(ctx, " for inf-req)");
    else
        ctx->print(ctx, " for ??\?(%02x))", type);
    return true;
}

// " " and one domain name, with the end of its area passed as the name's
// message start: every compression pointer then lands outside the area and
// is refused. The name's end, or null with the marker printed; a name whose
// labels run past the area prints " (invalid)" and takes the rest of it.
const uint8_t* dhcp6_domain_name_print(dissect_context* ctx, pdu_span area)
{
    if (!domain_name_within(ctx, area.p, area.p + area.left)) {
        print_invalid_marker(ctx);
        return area.p + area.left;
    }
    print_literal(ctx, " ");
    const uint8_t* next = domain_name_print(ctx, area.p, area.p + area.left);
    if (next == nullptr)
        print_truncation_marker(ctx);
    return next;
}

bool dhcp6_domain_list_print(dissect_context* ctx, const dhcp6_option& o)
{
    pdu_span s = o.data;
    while (s.left > 0) {
        const uint8_t* next = dhcp6_domain_name_print(ctx, s);
        if (next == nullptr)
            return false;
        // A name running past the option ends the list.
        if (!s.skip(static_cast<uint64_t>(next - s.p)))
            break;
    }
    return dhcp6_close(ctx);
}

bool dhcp6_address_list_print(dissect_context* ctx, const dhcp6_option& o)
{
    pdu_span s = o.data;
    if (s.left % 16 != 0)
        return dhcp6_wrong_size(ctx);
    while (const uint8_t* address = s.take(ctx, 16))
        ctx->print(ctx, " %s", ip6addr_string(ctx, address));
    return dhcp6_close(ctx);
}

bool dhcp6_nul_text_print(dissect_context* ctx, const dhcp6_option& o)
{
    if (!o.data.fits(5))
        return dhcp6_wrong_size(ctx);
    print_literal(ctx, " ");
    print_packet_padded_text(ctx, o.data.p, o.data.left);
    return dhcp6_close(ctx);
}

bool dhcp6_text_print(dissect_context* ctx, const dhcp6_option& o)
{
    print_literal(ctx, " ");
    print_packet_text(ctx, o.data.p, o.data.left);
    return dhcp6_close(ctx);
}

bool dhcp6_lease_query_print(dissect_context* ctx, const dhcp6_option& o)
{
    pdu_span s = o.data;
    uint8_t type;
    const uint8_t* link = nullptr;
    if (!s.read_u8(ctx, &type) || (link = s.take(ctx, 16)) == nullptr)
        return dhcp6_wrong_size(ctx);
    if (type == 1)
        print_literal(ctx, " by-address");
    else if (type == 2)
        print_literal(ctx, " by-clientID");
    else
        ctx->print(ctx, " type_%u", type);
    ctx->print(ctx, " %s", ip6addr_string(ctx, link));
    dhcp6_inner_options_print(ctx, s);
    return dhcp6_close(ctx);
}

bool dhcp6_lq_client_data_print(dissect_context* ctx, const dhcp6_option& o)
{
    dhcp6_inner_options_print(ctx, o.data);
    return dhcp6_close(ctx);
}

bool dhcp6_ntp_server_print(dissect_context* ctx, const dhcp6_option& o)
{
    pdu_span s = o.data;
    if (!s.fits(4))
        return dhcp6_wrong_size(ctx);
    while (s.left > 0) {
        uint16_t code, length;
        pdu_span value;
        // A sub-option running past the option is malformed, not cut: the
        // reads unwind where the capture ends first.
        if (!s.read_be_u16(ctx, &code) || !s.read_be_u16(ctx, &length) || !s.sub(length, &value))
            return dhcp6_wrong_size(ctx);
        ctx->print(ctx, " subopt:%u", code);
        if (code == 1 || code == 2) {
            if (value.left == 16)
                ctx->print(ctx, " %s", ip6addr_string(ctx, value.p));
            else
                print_literal(ctx, " ?");
        } else if (code == 3) {
            if (dhcp6_domain_name_print(ctx, value) == nullptr)
                return false;
        } else {
            print_literal(ctx, " ?");
        }
    }
    return dhcp6_close(ctx);
}

// Length-prefixed labels up to a zero byte, each bounded by the option: a
// label must leave a byte after it.
bool dhcp6_aftr_name_print(dissect_context* ctx, const dhcp6_option& o)
{
    pdu_span s = o.data;
    if (!s.fits(3))
        return dhcp6_wrong_size(ctx);
    print_literal(ctx, " ");
    uint8_t length;
    for (bool first = true; s.read_u8(ctx, &length) && length != 0; first = false) {
        if (!first)
            print_literal(ctx, ".");
        pdu_span label;
        if (!s.fits(uint64_t{length} + 1) || !s.sub(length, &label)) {
            print_literal(ctx, " ?");
            break;
        }
        print_packet_padded_text(ctx, label.p, label.left);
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
    {7, dhcp6_unsigned_print<1>},
    {8, dhcp6_unsigned_print<2>},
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
    {32, dhcp6_unsigned_print<4>},
    {34, dhcp6_address_list_print},
    {37, dhcp6_remote_id_print},
    {38, dhcp6_interface_id_print},
    {40, dhcp6_address_list_print},
    {41, dhcp6_nul_text_print},
    {42, dhcp6_nul_text_print},
    {43, dhcp6_option_codes_print},
    {44, dhcp6_lease_query_print},
    {45, dhcp6_lq_client_data_print},
    {46, dhcp6_unsigned_print<4>},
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

// The options to the end their message or option declares. An option that
// runs past it is malformed; one the capture cuts inside it is marked before
// its name, as its header and data are asked of the capture together, and
// so is one that ends between two options.
void dhcp6_options_print_body(dissect_context* ctx, pdu_span rest)
{
    constexpr span_stop stop{.short_text = " (invalid)"};
    while (rest.left != 0) {
        if (!rest.has_or_mark(ctx, 4, stop))
            return;
        const uint8_t* header = rest.take(ctx, 4);
        const uint16_t code = load_be_u16(header);
        pdu_span data;
        if (!rest.sub(load_be_u16(header + 2), &data)) {
            print_invalid_marker(ctx);
            return;
        }
        if (!data.has_or_mark(ctx, data.left))
            return;
        print_literal(ctx, " (");
        dhcp6_option_name_print(ctx, code);
        if (!dhcp6_printer_for(code)(ctx, {code, data}))
            return;
    }
}

void dhcp6_options_print(dissect_context* ctx, pdu_span options)
{
    print_nested(ctx, [&] { dhcp6_options_print_body(ctx, options); });
}

} // namespace

void dhcp6_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "dhcp6";
    print_literal(ctx, "dhcp6");
    pdu_span message = pdu;
    const uint8_t* header = message.take_or_mark(ctx, dhcp6_header_length, {.short_text = " (invalid)"});
    if (header == nullptr)
        return;
    const uint8_t type = header[0];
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
    if (type == dhcp6_relay_forward || type == dhcp6_relay_reply) {
        // Each address is asked for before its label is printed; one past
        // the message ends the packet as malformed.
        print_composed(ctx, text, t);
        pdu.require(ctx, 18);
        print_literal(ctx, "linkaddr=");
        print_string(ctx, ip6addr_string(ctx, pdu.p + 2));
        pdu.require(ctx, dhcp6_relay_header_length);
        print_literal(ctx, " peeraddr=");
        print_string(ctx, ip6addr_string(ctx, pdu.p + 18));
        (void)message.skip(dhcp6_relay_header_length - dhcp6_header_length); // asked just above
    } else {
        print_composed(ctx, text, t.literal("xid=").hex(load_be_u32(header) & 0xffffffu, 1));
    }
    // A message with no options still walks an empty list, which counts a
    // nesting level like any other.
    dhcp6_options_print(ctx, message);
    print_literal(ctx, ")");
}
