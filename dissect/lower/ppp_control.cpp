// PPP control protocols (LCP, IPCP, OSICP, MPLSCP, IP6CP, CCP, BACP) with
// their configuration options, and the CHAP and PAP authentication packets.
// None of these store a protocol name: a cut packet names the carrier.
#include <iterator>

#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"
#include "dissect/lower/ppp.h"
#include "dissect/lower/ppp_internal.h"

namespace
{

constexpr value_name ppp_control_code_names[] = {
    {0, "Vendor-Extension"}, {1, "Conf-Request"}, {2, "Conf-Ack"},    {3, "Conf-Nack"},   {4, "Conf-Reject"},
    {5, "Term-Request"},     {6, "Term-Ack"},     {7, "Code-Reject"}, {8, "Prot-Reject"}, {9, "Echo-Request"},
    {10, "Echo-Reply"},      {11, "Disc-Req"},    {12, "Ident"},      {13, "Time-Rem"},   {14, "Reset-Req"},
    {15, "Reset-Ack"},       {0, nullptr},
};

constexpr const char* lcp_option_names[] = {
    "Vend-Ext",
    "MRU",
    "ACCM",
    "Auth-Prot",
    "Qual-Prot",
    "Magic-Num",
    "deprecated(6)",
    "PFC",
    "ACFC",
    "FCS-Alt",
    "SDP",
    "Num-Mode",
    "deprecated(12)",
    "Call-Back",
    "deprecated(14)",
    "deprecated(15)",
    "deprecated(16)",
    "MRRU",
    "12-Bit seq #",
    "End-Disc",
    "Proprietary",
    "DCE-Id",
    "MP+",
    "Link-Disc",
    "LCP-Auth-Opt",
    "COBS",
    "Prefix-elision",
    "Multilink-header-Form",
    "I18N",
    "SDL-over-SONET/SDH",
    "PPP-Muxing",
};
constexpr uint32_t lcp_option_count = sizeof lcp_option_names / sizeof lcp_option_names[0];

constexpr value_name lcp_auth_alg_names[] = {
    {5, "MD5"},
    {128, "MS-CHAPv1"},
    {129, "MS-CHAPv2"},
    {0, nullptr},
};

constexpr value_name lcp_callback_op_names[] = {
    {0, "UserAuth"}, {1, "DialString"}, {2, "LocalID"}, {3, "E.164"}, {4, "X.500"}, {6, "CBCP"}, {0, nullptr},
};

constexpr value_name ipcp_option_names[] = {
    {1, "IP-Addrs"},    {2, "IP-Comp"},    {3, "IP-Addr"},     {4, "Home-Addr"}, {0x81, "Pri-DNS"},
    {0x82, "Pri-NBNS"}, {0x83, "Sec-DNS"}, {0x84, "Sec-NBNS"}, {0, nullptr},
};

constexpr value_name ipcp_compression_names[] = {
    {0x2d, "VJ-Comp"},
    {0x61, "IP Header Compression"},
    {0, nullptr},
};

constexpr value_name ipcp_compression_suboption_names[] = {
    {1, "RTP-Compression"},
    {2, "Enhanced RTP-Compression"},
    {0, nullptr},
};

constexpr value_name ip6cp_option_names[] = {
    {1, "Interface-ID"},
    {0, nullptr},
};

constexpr value_name ccp_option_names[] = {
    {0, "OUI"},   {1, "Pred-1"},    {2, "Pred-2"},     {3, "Puddle"},    {16, "HP-PPC"},  {17, "Stac-LZS"},
    {18, "MPPC"}, {19, "Gand-FZA"}, {20, "V.42bis"},   {21, "BSD-Comp"}, {23, "LZS-DCP"}, {24, "MVRCA"},
    {25, "DEC"},  {26, "Deflate"},  {255, "Reserved"}, {0, nullptr},
};

constexpr value_name bacp_option_names[] = {
    {1, "Favored-Peer"},
    {0, nullptr},
};

constexpr value_name chap_code_names[] = {
    {1, "Challenge"}, {2, "Response"}, {3, "Success"}, {4, "Fail"}, {0, nullptr},
};

constexpr value_name pap_code_names[] = {
    {1, "Auth-Req"},
    {2, "Auth-ACK"},
    {3, "Auth-NACK"},
    {0, nullptr},
};

// ---------------------------------------------------------------------------
// Configuration options

// What an option's value printer leaves to the common frame.
enum class option_outcome {
    decoded,   // the value was printed
    undecoded, // no decoder for this type: dump the value
    next,      // bad length reported: go on with the next option
    stop,      // bad length or cut value reported: end the walk
};

enum class length_rule : uint8_t {
    exactly,
    at_least,
};

option_outcome bogus_length(dissect_context* ctx, length_rule rule, uint32_t length, option_outcome outcome)
{
    ctx->print(ctx, " (length bogus, should be %s %u)", rule == length_rule::exactly ? "=" : ">=", length);
    return outcome;
}

// A value printer gets the option's value, after its type and length, cut
// at the option's length.
using option_value_printer = option_outcome (*)(dissect_context* ctx, pdu_span value);

// A decoded option type: the length its option is held to, what a length
// breaking that rule does to the walk, and the value's printer.
struct option_row {
    uint8_t type;
    length_rule rule;
    uint8_t length;
    option_outcome on_bad_length;
    option_value_printer print;
};

const char* lcp_option_name(uint32_t type)
{
    // Types past the table print their own line instead of a name.
    return type < lcp_option_count ? lcp_option_names[type] : nullptr;
}

// The value printers below take fields within the length the option's row
// held the value to: such a take fails only by unwinding, where the capture
// lacks the field.

option_outcome no_value_print(dissect_context*, pdu_span)
{
    return option_outcome::decoded;
}

option_outcome decimal_u16_print(dissect_context* ctx, pdu_span value)
{
    ctx->print(ctx, ": %u", load_be_u16(value.take(ctx, 2)));
    return option_outcome::decoded;
}

option_outcome hex_u16_print(dissect_context* ctx, pdu_span value)
{
    ctx->print(ctx, ": 0x%04x", load_be_u16(value.take(ctx, 2)));
    return option_outcome::decoded;
}

option_outcome hex_u32_print(dissect_context* ctx, pdu_span value)
{
    ctx->print(ctx, ": 0x%08x", load_be_u32(value.take(ctx, 4)));
    return option_outcome::decoded;
}

option_outcome lcp_vendor_extension_print(dissect_context* ctx, pdu_span value)
{
    const uint32_t oui = load_be_u24(value.take(ctx, 3));
    ctx->print(ctx, ": Vendor: %s (%u)", value_name_string(oui_names, "Unknown", oui), oui);
    return option_outcome::decoded;
}

option_outcome lcp_auth_protocol_print(dissect_context* ctx, pdu_span value)
{
    const pdu_span whole = value;
    const uint16_t protocol = load_be_u16(value.take(ctx, 2));
    ctx->print(ctx, ": %s", value_name_string(ppp_protocol_names, "Unknown Auth Proto (0x04x)", protocol));
    switch (protocol) {
    case ppp_protocol_chap: {
        uint8_t algorithm = 0;
        if (!value.read_u8(ctx, &algorithm))
            return bogus_length(ctx, length_rule::at_least, 5, option_outcome::next);
        ctx->print(ctx, ", %s", value_name_string(lcp_auth_alg_names, "Unknown Auth Alg %u", algorithm));
        break;
    }
    case ppp_protocol_pap:
    case ppp_protocol_eap:
    case ppp_protocol_spap:
    case ppp_protocol_spap_old:
        break;
    default:
        // The whole option, its type and length included.
        print_unknown_data(ctx, whole.p - 2, "\n\t", whole.left + 2);
        break;
    }
    return option_outcome::decoded;
}

option_outcome lcp_quality_protocol_print(dissect_context* ctx, pdu_span value)
{
    ctx->print(ctx, "%s", load_be_u16(value.take(ctx, 2)) == ppp_protocol_lqm ? ": LQR" : ": unknown");
    return option_outcome::decoded;
}

option_outcome lcp_callback_print(dissect_context* ctx, pdu_span value)
{
    const uint8_t operation = *value.take(ctx, 1);
    ctx->print(ctx, ": Callback Operation %s (%u)", value_name_string(lcp_callback_op_names, "Unknown", operation),
               operation);
    return option_outcome::decoded;
}

option_outcome lcp_end_discriminator_print(dissect_context* ctx, pdu_span value)
{
    const uint8_t discriminator_class = *value.take(ctx, 1);
    switch (discriminator_class) {
    case 0:
        ctx->print(ctx, ": Null");
        break;
    case 1:
        ctx->print(ctx, ": Local");
        break;
    case 2: {
        const uint8_t* address = value.left == 4 ? value.take(ctx, 4) : nullptr;
        if (address == nullptr)
            return bogus_length(ctx, length_rule::exactly, 7, option_outcome::stop);
        ctx->print(ctx, ": IPv4 %s", ipaddr_string(ctx, address));
        break;
    }
    case 3: {
        const uint8_t* mac = value.left == 6 ? value.take(ctx, 6) : nullptr;
        if (mac == nullptr)
            return bogus_length(ctx, length_rule::exactly, 9, option_outcome::stop);
        ctx->print(ctx, ": MAC %s", etheraddr_string(ctx, mac));
        break;
    }
    case 4:
        ctx->print(ctx, ": Magic-Num-Block");
        break;
    case 5:
        ctx->print(ctx, ": PSNDN");
        break;
    default:
        ctx->print(ctx, ": Unknown class %u", discriminator_class);
        break;
    }
    return option_outcome::decoded;
}

// Which bad lengths end the walk is kept as it has always printed.
constexpr option_row lcp_option_rows[] = {
    {0, length_rule::at_least, 6, option_outcome::next, lcp_vendor_extension_print},
    {1, length_rule::exactly, 4, option_outcome::next, decimal_u16_print},
    {2, length_rule::exactly, 6, option_outcome::next, hex_u32_print},
    {3, length_rule::at_least, 4, option_outcome::next, lcp_auth_protocol_print},
    {4, length_rule::at_least, 4, option_outcome::stop, lcp_quality_protocol_print},
    {5, length_rule::exactly, 6, option_outcome::stop, hex_u32_print},
    {7, length_rule::at_least, 2, option_outcome::stop, no_value_print},
    {8, length_rule::at_least, 2, option_outcome::stop, no_value_print},
    {13, length_rule::at_least, 3, option_outcome::stop, lcp_callback_print},
    {17, length_rule::exactly, 4, option_outcome::stop, decimal_u16_print},
    {19, length_rule::at_least, 3, option_outcome::stop, lcp_end_discriminator_print},
    {23, length_rule::exactly, 4, option_outcome::stop, hex_u16_print},
};

// The value after the compression protocol.
option_outcome ipcp_header_compression_print(dissect_context* ctx, pdu_span value)
{
    constexpr uint32_t minimum = 14; // the whole option's
    constexpr span_stop ipcp_stop{.marker_name = "ipcp", .marker_lead = ""};
    if (!value.fits(minimum - 4))
        return bogus_length(ctx, length_rule::at_least, minimum, option_outcome::stop);
    const uint8_t* fields = value.take_or_mark(ctx, minimum - 4, ipcp_stop);
    if (fields == nullptr)
        return option_outcome::stop;
    ctx->print(ctx, "\n\t    TCP Space %u, non-TCP Space %u, maxPeriod %u, maxTime %u, maxHdr %u", load_be_u16(fields),
               load_be_u16(fields + 2), load_be_u16(fields + 4), load_be_u16(fields + 6), load_be_u16(fields + 8));
    if (value.left == 0)
        return option_outcome::decoded;

    pdu_span s = value;
    ctx->print(ctx, "\n\t      Suboptions, length %u", s.left);
    while (s.left >= 2) {
        if (!s.has_or_mark(ctx, 2, ipcp_stop))
            return option_outcome::stop;
        const uint8_t type = s.p[0];
        const uint8_t sub_length = s.p[1];
        if (type == 0 || sub_length == 0)
            break;
        ctx->print(ctx, "\n\t\t%s Suboption #%u, length %u",
                   value_name_string(ipcp_compression_suboption_names, "Unknown", type), type, sub_length);
        if (!s.skip(sub_length)) {
            ctx->print(ctx, " [remaining suboptions length %u < %u]", s.left, sub_length);
            print_invalid_marker(ctx);
            break;
        }
    }
    return option_outcome::decoded;
}

option_outcome ipcp_address_pair_print(dissect_context* ctx, pdu_span value)
{
    // Each address is read as it is printed: a cut pair shows its source.
    ctx->print(ctx, ": src %s", ipaddr_string(ctx, value.take(ctx, 4))); // within the row's length
    ctx->print(ctx, ", dst %s", ipaddr_string(ctx, value.take(ctx, 4)));
    return option_outcome::decoded;
}

option_outcome ipcp_compression_print(dissect_context* ctx, pdu_span value)
{
    const uint16_t protocol = load_be_u16(value.take(ctx, 2));
    ctx->print(ctx, ": %s (0x%02x):", value_name_string(ipcp_compression_names, "Unknown", protocol), protocol);
    if (protocol == 0x61)
        return ipcp_header_compression_print(ctx, value);
    return option_outcome::decoded;
}

option_outcome ipcp_address_print(dissect_context* ctx, pdu_span value)
{
    ctx->print(ctx, ": %s", ipaddr_string(ctx, value.take(ctx, 4))); // within the row's length
    return option_outcome::decoded;
}

constexpr option_row ipcp_option_rows[] = {
    {1, length_rule::exactly, 10, option_outcome::next, ipcp_address_pair_print},
    {2, length_rule::at_least, 4, option_outcome::stop, ipcp_compression_print},
    {3, length_rule::exactly, 6, option_outcome::stop, ipcp_address_print},
    {4, length_rule::exactly, 6, option_outcome::stop, ipcp_address_print},
    {0x81, length_rule::exactly, 6, option_outcome::stop, ipcp_address_print},
    {0x82, length_rule::exactly, 6, option_outcome::stop, ipcp_address_print},
    {0x83, length_rule::exactly, 6, option_outcome::stop, ipcp_address_print},
    {0x84, length_rule::exactly, 6, option_outcome::stop, ipcp_address_print},
};

option_outcome ip6cp_interface_id_print(dissect_context* ctx, pdu_span value)
{
    const uint8_t* id = value.take_or_mark(ctx, 8, {.marker_name = "ip6cp", .marker_lead = ""});
    if (id == nullptr)
        return option_outcome::stop;
    ctx->print(ctx, ": %04x:%04x:%04x:%04x", load_be_u16(id), load_be_u16(id + 2), load_be_u16(id + 4),
               load_be_u16(id + 6));
    return option_outcome::decoded;
}

constexpr option_row ip6cp_option_rows[] = {
    {1, length_rule::exactly, 10, option_outcome::next, ip6cp_interface_id_print},
};

option_outcome ccp_bsd_compress_print(dissect_context* ctx, pdu_span value)
{
    const uint8_t b = *value.take(ctx, 1);
    ctx->print(ctx, ": Version: %u, Dictionary Bits: %u", b >> 5, b & 0x1fu);
    return option_outcome::decoded;
}

option_outcome ccp_mvrca_print(dissect_context* ctx, pdu_span value)
{
    const uint8_t* fields = value.take(ctx, 2);
    const uint8_t b = fields[0];
    const uint8_t contexts = fields[1];
    ctx->print(ctx, ": Features: %u, PxP: %s, History: %u, #CTX-ID: %u", b >> 6, (b & 0x20) ? "Enabled" : "Disabled",
               b & 0x1fu, contexts);
    return option_outcome::decoded;
}

option_outcome ccp_deflate_print(dissect_context* ctx, pdu_span value)
{
    const uint8_t* fields = value.take(ctx, 2);
    const uint8_t b = fields[0];
    const uint8_t c = fields[1];
    const unsigned method = b & 0x0fu;
    ctx->print(ctx, ": Window: %uK, Method: %s (0x%x), MBZ: %u, CHK: %u", b >> 4, method == 8 ? "zlib" : "unknown",
               method, c >> 2, c & 0x3u);
    return option_outcome::decoded;
}

constexpr option_row ccp_option_rows[] = {
    {21, length_rule::at_least, 3, option_outcome::next, ccp_bsd_compress_print},
    {24, length_rule::at_least, 4, option_outcome::next, ccp_mvrca_print},
    {26, length_rule::at_least, 4, option_outcome::next, ccp_deflate_print},
};

option_outcome bacp_favored_peer_print(dissect_context* ctx, pdu_span value)
{
    ctx->print(ctx, ": Magic-Num 0x%08x", load_be_u32(value.take(ctx, 4)));
    return option_outcome::decoded;
}

constexpr option_row bacp_option_rows[] = {
    {1, length_rule::exactly, 6, option_outcome::next, bacp_favored_peer_print},
};

struct option_family {
    const char* marker_name;
    const value_name* names; // null: LCP's indexed names
    const char* default_name;
    const option_row* rows;
    size_t row_count;
    bool dump_only_when_captured;
};

constexpr option_family lcp_family{
    "lcp", nullptr, nullptr, lcp_option_rows, std::size(lcp_option_rows), false,
};
constexpr option_family ipcp_family{
    "ipcp", ipcp_option_names, "unknown", ipcp_option_rows, std::size(ipcp_option_rows), true,
};
constexpr option_family ip6cp_family{
    "ip6cp", ip6cp_option_names, "unknown", ip6cp_option_rows, std::size(ip6cp_option_rows), false,
};
constexpr option_family ccp_family{
    "ccp", ccp_option_names, "Unknown", ccp_option_rows, std::size(ccp_option_rows), false,
};
constexpr option_family bacp_family{
    "bacp", bacp_option_names, "Unknown", bacp_option_rows, std::size(bacp_option_rows), false,
};

// The value of an option whose whole length lies within the options.
option_outcome option_value_print(dissect_context* ctx, const option_family& family, pdu_span value, uint8_t type)
{
    const uint32_t len = value.left + 2; // the option's length counts its type and length
    for (size_t i = 0; i < family.row_count; ++i) {
        const option_row& row = family.rows[i];
        if (row.type != type)
            continue;
        const bool length_good = row.rule == length_rule::exactly ? len == row.length : len >= row.length;
        if (!length_good)
            return bogus_length(ctx, row.rule, row.length, row.on_bad_length);
        return row.print(ctx, value);
    }
    return option_outcome::undecoded;
}

// The option's length when the walk may go on, 0 to end it.
uint32_t option_print(dissect_context* ctx, const option_family& family, pdu_span options, uint32_t bound)
{
    if (bound < 2)
        return 0;
    // A length byte past the end of the options is not the option's.
    if (!options.has_or_mark(ctx, 2,
                             {.marker_name = family.marker_name, .short_text = " (invalid)", .marker_lead = ""}))
        return 0;
    const uint8_t type = options.p[0];
    const uint8_t len = options.p[1];
    if (len > bound)
        return 0;
    const char* name =
        family.names == nullptr ? lcp_option_name(type) : value_name_string(family.names, family.default_name, type);
    if (name == nullptr) {
        ctx->print(ctx, "\n\tunknown LCP option 0x%02x", type);
        return len < 2 ? 0 : len;
    }
    if (len < 2) {
        ctx->print(ctx, "\n\t  %s Option (0x%02x), length %u (length bogus, should be >= 2)", name, type, len);
        return 0;
    }
    ctx->print(ctx, "\n\t  %s Option (0x%02x), length %u", name, type, len);
    // An option running past the end of the options is reported by the walk;
    // its value is not read from what follows them.
    pdu_span value;
    if (!options.sub(len, &value))
        return len;
    (void)value.skip(2); // the type and length, read above

    switch (option_value_print(ctx, family, value, type)) {
    case option_outcome::stop:
        return 0;
    case option_outcome::next:
        return len;
    case option_outcome::undecoded:
        if (ctx->options.verbose <= 1)
            print_unknown_data(ctx, value.p, "\n\t    ", value.left);
        break;
    case option_outcome::decoded:
        break;
    }
    if (ctx->options.verbose >= 2 && (!family.dump_only_when_captured || value.available(ctx, value.left)))
        print_unknown_data(ctx, value.p, "\n\t    ", value.left);
    return len;
}

} // namespace

uint32_t lcp_option_print(dissect_context* ctx, pdu_span options, uint32_t bound)
{
    return option_print(ctx, lcp_family, options, bound);
}

uint32_t ipcp_option_print(dissect_context* ctx, pdu_span options, uint32_t bound)
{
    return option_print(ctx, ipcp_family, options, bound);
}

uint32_t ip6cp_option_print(dissect_context* ctx, pdu_span options, uint32_t bound)
{
    return option_print(ctx, ip6cp_family, options, bound);
}

uint32_t ccp_option_print(dissect_context* ctx, pdu_span options, uint32_t bound)
{
    return option_print(ctx, ccp_family, options, bound);
}

uint32_t bacp_option_print(dissect_context* ctx, pdu_span options, uint32_t bound)
{
    return option_print(ctx, bacp_family, options, bound);
}

// ---------------------------------------------------------------------------
// The control packet

namespace
{

using option_printer = uint32_t (*)(dissect_context* ctx, pdu_span options, uint32_t bound);

struct control_option_row {
    uint32_t protocol;
    option_printer printer;
};

constexpr control_option_row control_option_printers[] = {
    {ppp_protocol_lcp, lcp_option_print},     {ppp_protocol_ipcp, ipcp_option_print},
    {ppp_protocol_ip6cp, ip6cp_option_print}, {ppp_protocol_ccp, ccp_option_print},
    {ppp_protocol_bacp, bacp_option_print},
};

option_printer option_printer_for(uint32_t protocol)
{
    for (const control_option_row& row : control_option_printers)
        if (row.protocol == protocol)
            return row.printer;
    return nullptr;
}

// The options after the header; the walk's bound is the encoded length.
void control_options_print(dissect_context* ctx, uint32_t protocol, pdu_span options)
{
    const option_printer printer = option_printer_for(protocol);
    if (printer == nullptr)
        return;
    const uint32_t encoded_length = options.left + 4;
    // An option longer than the whole encoded length ends the walk unprinted;
    // one longer than what is left prints its header before the walk says so.
    pdu_span s = options;
    while (s.left > 0) {
        const uint32_t consumed = printer(ctx, s, encoded_length);
        if (consumed == 0)
            return;
        if (!s.skip(consumed)) {
            ctx->print(ctx, " [remaining options length %u < %u]", s.left, consumed);
            print_invalid_marker(ctx);
            return;
        }
    }
}

void magic_number_print(dissect_context* ctx, const uint8_t* magic)
{
    ctx->print(ctx, "\n\t  Magic-Num 0x%08x", load_be_u32(magic));
}

// The body after the 4-byte header, cut at the encoded length. Its fields
// are taken within the length asked of it, where a take fails only by
// unwinding, one at a time: a cut body shows its head.
void control_body_print(dissect_context* ctx, uint32_t protocol, const char* name, uint8_t code, pdu_span body)
{
    const span_stop name_stop{.marker_name = name, .marker_lead = ""};
    switch (code) {
    case 0:
        if (body.fits(7)) {
            magic_number_print(ctx, body.take(ctx, 4));
            const uint32_t oui = load_be_u24(body.take(ctx, 3));
            ctx->print(ctx, " Vendor: %s (%u)", value_name_string(oui_names, "Unknown", oui), oui);
        }
        break;
    case 1:
    case 2:
    case 3:
    case 4:
        control_options_print(ctx, protocol, body);
        break;
    case 5:
    case 6:
    case 7:
        break;
    case 8: {
        uint16_t rejected = 0;
        if (body.read_be_u16(ctx, &rejected)) {
            ctx->print(ctx, "\n\t  Rejected %s Protocol (0x%04x)",
                       value_name_string(ppp_protocol_names, "unknown", rejected), rejected);
            if (body.left > 0) {
                ctx->print(ctx, "\n\t  Rejected Packet");
                print_unknown_data(ctx, body.p, "\n\t    ", body.left);
            }
        }
        break;
    }
    case 9:
    case 10:
    case 11:
        if (body.fits(4)) {
            magic_number_print(ctx, body.take(ctx, 4));
            if (body.left > 0) {
                ctx->print(ctx, "\n\t  -----trailing data-----");
                if (body.has_or_mark(ctx, body.left, name_stop))
                    print_unknown_data(ctx, body.p, "\n\t  ", body.left);
            }
        }
        break;
    case 12:
        if (body.fits(4)) {
            magic_number_print(ctx, body.take(ctx, 4));
            if (body.left > 0) {
                ctx->print(ctx, "\n\t  Message\n\t    ");
                // Stopped where the capture ends: the span tells cut from
                // past the packet's end.
                if (!print_packet_text_captured(ctx, body.p, body.left))
                    (void)body.has_or_mark(ctx, body.left, name_stop);
            }
        }
        break;
    case 13:
        if (body.fits(8)) {
            magic_number_print(ctx, body.take(ctx, 4));
            ctx->print(ctx, ", Seconds-Remaining %us", load_be_u32(body.take(ctx, 4)));
        }
        break;
    default:
        // At -vv the header dump above already showed these bytes; the dump
        // starts at the PPP protocol field.
        if (ctx->options.verbose == 1)
            print_unknown_data(ctx, body.p - 6, "\n\t  ", body.left + 6);
        break;
    }
}

} // namespace

void ppp_control_print(dissect_context* ctx, uint32_t protocol, pdu_span packet)
{
    // Kept in a buffer of its own: value_name_string's buffers rotate, and the
    // markers below name the protocol again.
    char buffer[64];
    const char* name =
        value_name_format(ppp_protocol_names, "unknown ctrl-proto (0x%04x)", protocol, buffer, sizeof buffer);
    ctx->print(ctx, "%s, ", name);
    if (!packet.fits(4)) {
        print_invalid_marker(ctx);
        return;
    }
    pdu_span s = packet;
    const uint8_t* code_and_id = s.take_or_mark(ctx, 2, {.marker_name = name, .marker_lead = ""});
    if (code_and_id == nullptr)
        return;
    const uint8_t code = code_and_id[0];
    ctx->print(ctx, "%s (0x%02x), id %u, length %u", value_name_string(ppp_control_code_names, "Unknown Opcode", code),
               code, code_and_id[1], packet.left + 2);
    if (!ctx->options.verbose)
        return;

    uint16_t encoded_length = 0;
    (void)s.read_be_u16(ctx, &encoded_length); // declared, as asked above
    if (encoded_length < 4) {
        ctx->print(ctx, "\n\tencoded length %u (< 4))", encoded_length);
        return;
    }
    if (encoded_length > packet.left) {
        ctx->print(ctx, "\n\tencoded length %u (> packet length %u))", encoded_length, packet.left);
        return;
    }
    ctx->print(ctx, "\n\tencoded length %u (=Option(s) length %u)", encoded_length, encoded_length - 4u);
    if (encoded_length == 4)
        return;
    if (ctx->options.verbose >= 2)
        print_unknown_data(ctx, packet.p - 2, "\n\t", 6);
    pdu_span body{};
    (void)s.sub(encoded_length - 4u, &body); // within the packet, as just asked
    control_body_print(ctx, protocol, name, code, body);
}

// ---------------------------------------------------------------------------
// Authentication

namespace
{

// A packet too short for its header is malformed.
bool short_auth_packet(dissect_context* ctx, pdu_span packet)
{
    if (packet.fits(4))
        return false;
    print_invalid_marker(ctx);
    return true;
}

// Text of the length the packet's own length field gives, held to the
// packet: one that runs past it shows what the packet holds, and the packet
// is malformed.
void auth_text_print(dissect_context* ctx, pdu_span rest, uint32_t length)
{
    pdu_span text;
    if (rest.sub(length, &text)) {
        print_packet_text(ctx, text.p, text.left);
        return;
    }
    print_packet_text(ctx, rest.p, rest.left);
    malformed_unwind(ctx);
}

// The code and identifier, each printed as it is read: a cut header shows
// its head. Then the length field.
uint32_t auth_header_print(dissect_context* ctx, const char* protocol, const value_name* code_names, pdu_span* s,
                           uint8_t* code)
{
    uint8_t id = 0;
    uint16_t packet_length = 0;
    (void)s->read_u8(ctx, code); // the header fits, as asked before
    ctx->print(ctx, "%s, %s (0x%02x)", protocol, value_name_string(code_names, "unknown", *code), *code);
    (void)s->read_u8(ctx, &id);
    ctx->print(ctx, ", id %u", id);
    (void)s->read_be_u16(ctx, &packet_length);
    return packet_length;
}

} // namespace

void chap_print(dissect_context* ctx, pdu_span packet)
{
    if (short_auth_packet(ctx, packet))
        return;
    pdu_span rest = packet;
    uint8_t code = 0;
    const uint32_t packet_length = auth_header_print(ctx, "CHAP", chap_code_names, &rest, &code);

    switch (code) {
    case 1:
    case 2: {
        uint8_t value_size;
        pdu_span value;
        if (!rest.read_u8(ctx, &value_size) || !rest.sub(value_size, &value))
            return;
        ctx->print(ctx, ", Value ");
        // Each byte is read as it is printed: a cut value shows its head.
        uint8_t byte;
        while (value.read_u8(ctx, &byte))
            ctx->print(ctx, "%02x", byte);
        ctx->print(ctx, ", Name ");
        // A packet length below what was read wraps: the name then runs to
        // the packet's end, which ends it as malformed.
        auth_text_print(ctx, rest, packet_length - 5u - value_size);
        break;
    }
    case 3:
    case 4: {
        ctx->print(ctx, ", Msg ");
        auth_text_print(ctx, rest, packet_length - 4u);
        break;
    }
    default:
        break;
    }
}

void pap_print(dissect_context* ctx, pdu_span packet)
{
    if (short_auth_packet(ctx, packet))
        return;
    pdu_span header = packet;
    uint8_t code = 0;
    const uint32_t packet_length = auth_header_print(ctx, "PAP", pap_code_names, &header, &code);
    if (packet_length > packet.left) {
        ctx->print(ctx, ", length %u > packet size", packet_length);
        return;
    }
    if (packet_length < 4) {
        ctx->print(ctx, ", length %u < PAP header length", packet_length);
        return;
    }

    pdu_span rest{};
    (void)header.sub(packet_length - 4u, &rest); // within the packet, as just asked
    pdu_span text;
    switch (code) {
    case 1: {
        if (!rest.fits(2)) {
            print_invalid_marker(ctx);
            return;
        }
        uint8_t peer_length;
        if (!rest.read_u8(ctx, &peer_length) || !rest.sub(peer_length, &text))
            return;
        ctx->print(ctx, ", Peer ");
        print_packet_text(ctx, text.p, text.left);
        uint8_t password_length;
        if (!rest.read_u8(ctx, &password_length) || !rest.sub(password_length, &text))
            return;
        ctx->print(ctx, ", Name ");
        print_packet_text(ctx, text.p, text.left);
        break;
    }
    case 2:
    case 3: {
        uint8_t message_length;
        if (!rest.read_u8(ctx, &message_length)) {
            print_invalid_marker(ctx);
            return;
        }
        if (!rest.sub(message_length, &text))
            return;
        ctx->print(ctx, ", Msg ");
        print_packet_text(ctx, text.p, text.left);
        break;
    }
    default:
        break;
    }
}
