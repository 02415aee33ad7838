// PPP control protocols (LCP, IPCP, OSICP, MPLSCP, IP6CP, CCP, BACP) with
// their configuration options, and the CHAP and PAP authentication packets.
// None of these store a protocol name: a cut packet names the carrier.
#include <iterator>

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

using option_value_printer = option_outcome (*)(dissect_context* ctx, const uint8_t* opt, uint32_t len);

// A decoded option type: the length its value is held to, what a length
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

option_outcome no_value_print(dissect_context*, const uint8_t*, uint32_t)
{
    return option_outcome::decoded;
}

option_outcome decimal_u16_print(dissect_context* ctx, const uint8_t* opt, uint32_t)
{
    ctx->print(ctx, ": %u", fetch_be_u16(ctx, opt + 2));
    return option_outcome::decoded;
}

option_outcome hex_u16_print(dissect_context* ctx, const uint8_t* opt, uint32_t)
{
    ctx->print(ctx, ": 0x%04x", fetch_be_u16(ctx, opt + 2));
    return option_outcome::decoded;
}

option_outcome hex_u32_print(dissect_context* ctx, const uint8_t* opt, uint32_t)
{
    ctx->print(ctx, ": 0x%08x", fetch_be_u32(ctx, opt + 2));
    return option_outcome::decoded;
}

option_outcome lcp_vendor_extension_print(dissect_context* ctx, const uint8_t* opt, uint32_t)
{
    const uint32_t oui = fetch_be_u24(ctx, opt + 2);
    ctx->print(ctx, ": Vendor: %s (%u)", value_name_string(oui_names, "Unknown", oui), oui);
    return option_outcome::decoded;
}

option_outcome lcp_auth_protocol_print(dissect_context* ctx, const uint8_t* opt, uint32_t len)
{
    const uint16_t protocol = fetch_be_u16(ctx, opt + 2);
    ctx->print(ctx, ": %s", value_name_string(ppp_protocol_names, "Unknown Auth Proto (0x04x)", protocol));
    switch (protocol) {
    case 0xc223:
        if (len < 5)
            return bogus_length(ctx, length_rule::at_least, 5, option_outcome::next);
        ctx->print(ctx, ", %s", value_name_string(lcp_auth_alg_names, "Unknown Auth Alg %u", fetch_u8(ctx, opt + 4)));
        break;
    case 0xc023:
    case 0xc227:
    case 0xc027:
    case 0xc123:
        break;
    default:
        print_unknown_data(ctx, opt, "\n\t", len);
        break;
    }
    return option_outcome::decoded;
}

option_outcome lcp_quality_protocol_print(dissect_context* ctx, const uint8_t* opt, uint32_t)
{
    ctx->print(ctx, "%s", fetch_be_u16(ctx, opt + 2) == 0xc025 ? ": LQR" : ": unknown");
    return option_outcome::decoded;
}

option_outcome lcp_callback_print(dissect_context* ctx, const uint8_t* opt, uint32_t)
{
    const uint8_t operation = fetch_u8(ctx, opt + 2);
    ctx->print(ctx, ": Callback Operation %s (%u)", value_name_string(lcp_callback_op_names, "Unknown", operation),
               operation);
    return option_outcome::decoded;
}

option_outcome lcp_end_discriminator_print(dissect_context* ctx, const uint8_t* opt, uint32_t len)
{
    const uint8_t discriminator_class = fetch_u8(ctx, opt + 2);
    switch (discriminator_class) {
    case 0:
        ctx->print(ctx, ": Null");
        break;
    case 1:
        ctx->print(ctx, ": Local");
        break;
    case 2:
        if (len != 7)
            return bogus_length(ctx, length_rule::exactly, 7, option_outcome::stop);
        ctx->print(ctx, ": IPv4 %s", fetch_ipaddr_string(ctx, opt + 3));
        break;
    case 3:
        if (len != 9)
            return bogus_length(ctx, length_rule::exactly, 9, option_outcome::stop);
        ctx->print(ctx, ": MAC %s", fetch_etheraddr_string(ctx, opt + 3));
        break;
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

option_outcome ipcp_header_compression_print(dissect_context* ctx, const uint8_t* opt, uint32_t len)
{
    constexpr uint32_t minimum = 14;
    if (len < minimum)
        return bogus_length(ctx, length_rule::at_least, minimum, option_outcome::stop);
    // The fields after the type and length, not bytes past a whole option.
    if (!pdu_span{opt + 2, minimum - 2}.has_or_mark(ctx, minimum - 2, {.marker_name = "ipcp", .marker_lead = ""}))
        return option_outcome::stop;
    ctx->print(ctx, "\n\t    TCP Space %u, non-TCP Space %u, maxPeriod %u, maxTime %u, maxHdr %u",
               fetch_be_u16(ctx, opt + 4), fetch_be_u16(ctx, opt + 6), fetch_be_u16(ctx, opt + 8),
               fetch_be_u16(ctx, opt + 10), fetch_be_u16(ctx, opt + 12));
    if (len == minimum)
        return option_outcome::decoded;

    pdu_span s{opt + minimum, len - minimum};
    ctx->print(ctx, "\n\t      Suboptions, length %u", s.left);
    while (s.left >= 2) {
        if (!s.has_or_mark(ctx, 2, {.marker_name = "ipcp", .marker_lead = ""}))
            return option_outcome::stop;
        const uint8_t type = fetch_u8(ctx, s.p);
        const uint8_t sub_length = fetch_u8(ctx, s.p + 1);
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

option_outcome ipcp_address_pair_print(dissect_context* ctx, const uint8_t* opt, uint32_t)
{
    ctx->print(ctx, ": src %s", fetch_ipaddr_string(ctx, opt + 2));
    ctx->print(ctx, ", dst %s", fetch_ipaddr_string(ctx, opt + 6));
    return option_outcome::decoded;
}

option_outcome ipcp_compression_print(dissect_context* ctx, const uint8_t* opt, uint32_t len)
{
    const uint16_t protocol = fetch_be_u16(ctx, opt + 2);
    ctx->print(ctx, ": %s (0x%02x):", value_name_string(ipcp_compression_names, "Unknown", protocol), protocol);
    if (protocol == 0x61)
        return ipcp_header_compression_print(ctx, opt, len);
    return option_outcome::decoded;
}

option_outcome ipcp_address_print(dissect_context* ctx, const uint8_t* opt, uint32_t)
{
    ctx->print(ctx, ": %s", fetch_ipaddr_string(ctx, opt + 2));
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

option_outcome ip6cp_interface_id_print(dissect_context* ctx, const uint8_t* opt, uint32_t)
{
    if (!pdu_span{opt + 2, 8}.has_or_mark(ctx, 8, {.marker_name = "ip6cp", .marker_lead = ""}))
        return option_outcome::stop;
    ctx->print(ctx, ": %04x:%04x:%04x:%04x", fetch_be_u16(ctx, opt + 2), fetch_be_u16(ctx, opt + 4),
               fetch_be_u16(ctx, opt + 6), fetch_be_u16(ctx, opt + 8));
    return option_outcome::decoded;
}

constexpr option_row ip6cp_option_rows[] = {
    {1, length_rule::exactly, 10, option_outcome::next, ip6cp_interface_id_print},
};

option_outcome ccp_bsd_compress_print(dissect_context* ctx, const uint8_t* opt, uint32_t)
{
    const uint8_t b = fetch_u8(ctx, opt + 2);
    ctx->print(ctx, ": Version: %u, Dictionary Bits: %u", b >> 5, b & 0x1fu);
    return option_outcome::decoded;
}

option_outcome ccp_mvrca_print(dissect_context* ctx, const uint8_t* opt, uint32_t)
{
    const uint8_t b = fetch_u8(ctx, opt + 2);
    ctx->print(ctx, ": Features: %u, PxP: %s, History: %u, #CTX-ID: %u", b >> 6, (b & 0x20) ? "Enabled" : "Disabled",
               b & 0x1fu, fetch_u8(ctx, opt + 3));
    return option_outcome::decoded;
}

option_outcome ccp_deflate_print(dissect_context* ctx, const uint8_t* opt, uint32_t)
{
    const uint8_t b = fetch_u8(ctx, opt + 2);
    const uint8_t c = fetch_u8(ctx, opt + 3);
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

option_outcome bacp_favored_peer_print(dissect_context* ctx, const uint8_t* opt, uint32_t)
{
    ctx->print(ctx, ": Magic-Num 0x%08x", fetch_be_u32(ctx, opt + 2));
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
option_outcome option_value_print(dissect_context* ctx, const option_family& family, const uint8_t* opt, uint32_t len,
                                  uint8_t type)
{
    for (size_t i = 0; i < family.row_count; ++i) {
        const option_row& row = family.rows[i];
        if (row.type != type)
            continue;
        const bool length_good = row.rule == length_rule::exactly ? len == row.length : len >= row.length;
        if (!length_good)
            return bogus_length(ctx, row.rule, row.length, row.on_bad_length);
        return row.print(ctx, opt, len);
    }
    return option_outcome::undecoded;
}

// The option's length when the walk may go on, 0 to end it.
uint32_t option_print(dissect_context* ctx, const option_family& family, pdu_span options, uint32_t bound)
{
    const uint8_t* opt = options.p;
    if (bound < 2)
        return 0;
    // A length byte past the end of the options is not the option's.
    if (!options.has_or_mark(ctx, 2,
                             {.marker_name = family.marker_name, .short_text = " (invalid)", .marker_lead = ""}))
        return 0;
    const uint8_t type = fetch_u8(ctx, opt);
    const uint8_t len = fetch_u8(ctx, opt + 1);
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
    if (!options.fits(len))
        return len;

    switch (option_value_print(ctx, family, opt, len, type)) {
    case option_outcome::stop:
        return 0;
    case option_outcome::next:
        return len;
    case option_outcome::undecoded:
        if (ctx->options.verbose <= 1)
            print_unknown_data(ctx, opt + 2, "\n\t    ", len - 2u);
        break;
    case option_outcome::decoded:
        break;
    }
    if (ctx->options.verbose >= 2 && (!family.dump_only_when_captured || field_available(ctx, opt + 2, len - 2u)))
        print_unknown_data(ctx, opt + 2, "\n\t    ", len - 2u);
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
    {0xc021, lcp_option_print}, {0x8021, ipcp_option_print}, {0x8057, ip6cp_option_print},
    {0x80fd, ccp_option_print}, {0xc02b, bacp_option_print},
};

option_printer option_printer_for(uint32_t protocol)
{
    for (const control_option_row& row : control_option_printers)
        if (row.protocol == protocol)
            return row.printer;
    return nullptr;
}

void control_options_print(dissect_context* ctx, uint32_t protocol, const uint8_t* p, uint32_t encoded_length)
{
    const option_printer printer = option_printer_for(protocol);
    if (printer == nullptr)
        return;
    // An option longer than the whole encoded length ends the walk unprinted;
    // one longer than what is left prints its header before the walk says so.
    pdu_span s{p + 4, encoded_length - 4};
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

void magic_number_print(dissect_context* ctx, const uint8_t* p)
{
    ctx->print(ctx, "\n\t  Magic-Num 0x%08x", fetch_be_u32(ctx, p));
}

// The body after the 4-byte header, bounded by the encoded length L.
void control_body_print(dissect_context* ctx, uint32_t protocol, const char* name, uint8_t code, const uint8_t* p,
                        uint32_t L)
{
    switch (code) {
    case 0:
        if (L >= 11) {
            magic_number_print(ctx, p + 4);
            const uint32_t oui = fetch_be_u24(ctx, p + 8);
            ctx->print(ctx, " Vendor: %s (%u)", value_name_string(oui_names, "Unknown", oui), oui);
        }
        break;
    case 1:
    case 2:
    case 3:
    case 4:
        control_options_print(ctx, protocol, p, L);
        break;
    case 5:
    case 6:
    case 7:
        break;
    case 8:
        if (L >= 6) {
            const uint16_t rejected = fetch_be_u16(ctx, p + 4);
            ctx->print(ctx, "\n\t  Rejected %s Protocol (0x%04x)",
                       value_name_string(ppp_protocol_names, "unknown", rejected), rejected);
            if (L > 6) {
                ctx->print(ctx, "\n\t  Rejected Packet");
                print_unknown_data(ctx, p + 6, "\n\t    ", L - 6);
            }
        }
        break;
    case 9:
    case 10:
    case 11:
        if (L >= 8) {
            magic_number_print(ctx, p + 4);
            if (L > 8) {
                ctx->print(ctx, "\n\t  -----trailing data-----");
                if (pdu_span{p + 8, L - 8}.has_or_mark(ctx, L - 8, {.marker_name = name, .marker_lead = ""}))
                    print_unknown_data(ctx, p + 8, "\n\t  ", L - 8);
            }
        }
        break;
    case 12:
        if (L >= 8) {
            magic_number_print(ctx, p + 4);
            if (L > 8) {
                ctx->print(ctx, "\n\t  Message\n\t    ");
                // Stopped where the capture ends: the span tells cut from
                // past the packet's end.
                if (!print_packet_text_captured(ctx, p + 8, L - 8))
                    (void)pdu_span{p + 8, L - 8}.has_or_mark(ctx, L - 8, {.marker_name = name, .marker_lead = ""});
            }
        }
        break;
    case 13:
        if (L >= 12) {
            magic_number_print(ctx, p + 4);
            ctx->print(ctx, ", Seconds-Remaining %us", fetch_be_u32(ctx, p + 8));
        }
        break;
    default:
        // At -vv the header dump above already showed these bytes.
        if (ctx->options.verbose == 1)
            print_unknown_data(ctx, p - 2, "\n\t  ", L + 2);
        break;
    }
}

} // namespace

void ppp_control_print(dissect_context* ctx, uint32_t protocol, const uint8_t* p, uint32_t length)
{
    // Kept in a buffer of its own: value_name_string's buffers rotate, and the
    // markers below name the protocol again.
    char buffer[64];
    const char* name =
        value_name_format(ppp_protocol_names, "unknown ctrl-proto (0x%04x)", protocol, buffer, sizeof buffer);
    ctx->print(ctx, "%s, ", name);
    if (length < 4) {
        print_invalid_marker(ctx);
        return;
    }
    if (!pdu_span{p, length}.has_or_mark(ctx, 2, {.marker_name = name, .marker_lead = ""}))
        return;
    const uint8_t code = fetch_u8(ctx, p);
    ctx->print(ctx, "%s (0x%02x), id %u, length %u", value_name_string(ppp_control_code_names, "Unknown Opcode", code),
               code, fetch_u8(ctx, p + 1), length + 2);
    if (!ctx->options.verbose)
        return;

    const uint16_t encoded_length = fetch_be_u16(ctx, p + 2);
    if (encoded_length < 4) {
        ctx->print(ctx, "\n\tencoded length %u (< 4))", encoded_length);
        return;
    }
    if (encoded_length > length) {
        ctx->print(ctx, "\n\tencoded length %u (> packet length %u))", encoded_length, length);
        return;
    }
    ctx->print(ctx, "\n\tencoded length %u (=Option(s) length %u)", encoded_length, encoded_length - 4u);
    if (encoded_length == 4)
        return;
    if (ctx->options.verbose >= 2)
        print_unknown_data(ctx, p - 2, "\n\t", 6);
    control_body_print(ctx, protocol, name, code, p, encoded_length);
}

// ---------------------------------------------------------------------------
// Authentication

namespace
{

// A packet too short for its header is malformed.
bool short_auth_packet(dissect_context* ctx, uint32_t length)
{
    if (length >= 4)
        return false;
    print_invalid_marker(ctx);
    return true;
}

} // namespace

void chap_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    if (short_auth_packet(ctx, length))
        return;
    const uint8_t code = fetch_u8(ctx, p);
    ctx->print(ctx, "CHAP, %s (0x%02x)", value_name_string(chap_code_names, "unknown", code), code);
    ctx->print(ctx, ", id %u", fetch_u8(ctx, p + 1));
    const uint32_t packet_length = fetch_be_u16(ctx, p + 2);

    switch (code) {
    case 1:
    case 2: {
        pdu_span rest{p, length};
        (void)rest.skip(4); // the header, as asked above
        uint8_t value_size;
        pdu_span value;
        if (!rest.read_u8(ctx, &value_size) || !rest.sub(value_size, &value))
            return;
        ctx->print(ctx, ", Value ");
        // Each byte is fetched as it is printed: a cut value shows its head.
        for (uint32_t i = 0; i < value.left; ++i)
            ctx->print(ctx, "%02x", fetch_u8(ctx, value.p + i));
        ctx->print(ctx, ", Name ");
        // A packet length below what was read wraps: the name then runs to
        // the end of the captured bytes and the fetch ends it.
        const uint32_t name_length = packet_length - 5u - value_size;
        print_packet_text(ctx, rest.p, name_length);
        break;
    }
    case 3:
    case 4: {
        ctx->print(ctx, ", Msg ");
        print_packet_text(ctx, p + 4, packet_length - 4u);
        break;
    }
    default:
        break;
    }
}

void pap_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    if (short_auth_packet(ctx, length))
        return;
    const uint8_t code = fetch_u8(ctx, p);
    ctx->print(ctx, "PAP, %s (0x%02x)", value_name_string(pap_code_names, "unknown", code), code);
    ctx->print(ctx, ", id %u", fetch_u8(ctx, p + 1));
    const uint32_t packet_length = fetch_be_u16(ctx, p + 2);
    if (packet_length > length) {
        ctx->print(ctx, ", length %u > packet size", packet_length);
        return;
    }
    if (packet_length < 4) {
        ctx->print(ctx, ", length %u < PAP header length", packet_length);
        return;
    }

    pdu_span rest{p, packet_length};
    (void)rest.skip(4); // the header, as just asked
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
