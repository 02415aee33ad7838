// PGM (RFC 3208): ports and the TSDU length, and with -v the source
// identifier, the fields of every packet type and the option chain. ODATA and
// RDATA payloads go to the printer pgm_payload_rows names for the -T type.
//
// Fixed blocks and options are checked against the captured bytes before
// they are read; a miss ends the packet with the marker printed here.
#include "dissect/lower/pgm.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"

namespace
{

constexpr uint32_t pgm_header_length = 16;
constexpr uint8_t pgm_options_present = 0x01;
constexpr uint8_t pgm_option_end = 0x80;
constexpr uint8_t pgm_option_type_mask = 0x7f;
constexpr uint32_t pgm_option_header_length = 4;

enum pgm_type : uint8_t {
    pgm_spm = 0,
    pgm_poll = 1,
    pgm_polr = 2,
    pgm_odata = 4,
    pgm_rdata = 5,
    pgm_nak = 8,
    pgm_nnak = 9,
    pgm_ncf = 10,
    pgm_ack = 11,
    pgm_spmr = 12,
};

enum nla_family : uint16_t {
    afi_ipv4 = 1,
    afi_ipv6 = 2,
};

// Text long enough for any IPv6 address.
constexpr size_t nla_text_size = 46;

uint32_t nla_address_length(uint16_t family)
{
    switch (family) {
    case afi_ipv4:
        return 4;
    case afi_ipv6:
        return 16;
    default:
        return 0;
    }
}

// Formats the captured address of a known NLA family numerically.
void nla_address_text(uint16_t family, const uint8_t* address, char (&text)[nla_text_size])
{
    if (family == afi_ipv4)
        ipv4_addr_to_text(address, text, sizeof text);
    else
        ipv6_addr_to_text(address, text, sizeof text);
}

// Each option printer returns false when the packet's output ends with it.
using pgm_option_printer = bool (*)(dissect_context* ctx, const uint8_t* option, uint32_t length);

// The option printers are handed an option the walk asked of both ends.
bool print_opt_length(dissect_context* ctx, const uint8_t* option, uint32_t)
{
    ctx->print(ctx, " OPTS LEN (extra?) %u", load_be_u16(option + 2));
    return true;
}

bool print_fragment(dissect_context* ctx, const uint8_t* option, uint32_t)
{
    const uint32_t sequence = load_be_u32(option + 4);
    const uint32_t offset = load_be_u32(option + 8);
    ctx->print(ctx, " FRAG seq %u off %u len %u", sequence, offset, load_be_u32(option + 12));
    return true;
}

bool print_nak_list(dissect_context* ctx, const uint8_t* option, uint32_t length)
{
    ctx->print(ctx, " NAK LIST");
    // The walk hands on options of at least a header.
    pdu_span s{option, length};
    if (!s.skip(pgm_option_header_length))
        return false;
    for (uint32_t sequence; s.read_be_u32(ctx, &sequence);)
        ctx->print(ctx, " %u", sequence);
    if (s.left != 0) {
        ctx->print(ctx, "[Option length not a multiple of 4]");
        return false;
    }
    return true;
}

template <const char* Text> bool print_flag(dissect_context* ctx, const uint8_t*, uint32_t)
{
    ctx->print(ctx, "%s", Text);
    return true;
}

// Options holding one or two 32-bit values from offset 4.
template <const char* Format> bool print_one_word(dissect_context* ctx, const uint8_t* option, uint32_t)
{
    ctx->print(ctx, Format, load_be_u32(option + 4));
    return true;
}

template <const char* Format> bool print_two_words(dissect_context* ctx, const uint8_t* option, uint32_t)
{
    const uint32_t first = load_be_u32(option + 4);
    ctx->print(ctx, Format, first, load_be_u32(option + 8));
    return true;
}

constexpr char join_format[] = " JOIN %u";
constexpr char backoff_interval_format[] = " BACKOFF ivl %u ivlseq %u";
constexpr char backoff_range_format[] = " BACKOFF max %u min %u";
constexpr char parity_prm_format[] = " PARITY MAXTGS %u";
constexpr char parity_grp_format[] = " PARITY GROUP %u";
constexpr char curr_tgsize_format[] = " PARITY ATGS %u";
constexpr char nbr_unreach_text[] = " NBR_UNREACH";
constexpr char syn_text[] = " SYN";
constexpr char fin_text[] = " FIN";
constexpr char rst_text[] = " RST";
constexpr char cr_text[] = " CR";
constexpr char crqst_text[] = " CRQST";

bool print_path_nla(dissect_context* ctx, const uint8_t*, uint32_t length)
{
    ctx->print(ctx, " PATH_NLA [%u]", length);
    return true;
}

// REDIRECT and the PGMCC options end in an NLA whose address starts at
// `address_at` (the family 4 bytes before it) and fills the option. Formats
// the address; false after printing a length complaint, or " (invalid)" for
// a family of no known address length.
bool option_nla_text(dissect_context* ctx, const uint8_t* option, uint32_t length, uint32_t address_at,
                     const char* too_short_text, const char* wrong_length_text, char (&text)[nla_text_size])
{
    if (length < address_at) {
        ctx->print(ctx, too_short_text, length, address_at);
        return false;
    }
    const uint16_t family = load_be_u16(option + address_at - 4);
    const uint32_t size = nla_address_length(family);
    if (size == 0) {
        print_invalid_marker(ctx);
        return false;
    }
    if (length != address_at + size) {
        ctx->print(ctx, wrong_length_text, length, address_at);
        return false;
    }
    // The walk has checked that the whole option is captured.
    nla_address_text(family, option + address_at, text);
    return true;
}

bool print_redirect(dissect_context* ctx, const uint8_t* option, uint32_t length)
{
    char text[nla_text_size];
    if (!option_nla_text(ctx, option, length, 8, "[Bad OPT_REDIRECT option, length %u < %u]",
                         "[Bad OPT_REDIRECT option, length %u != %u + address size]", text))
        return false;
    ctx->print(ctx, " REDIRECT %s", text);
    return true;
}

// PGMCC DATA and FEEDBACK share a layout: a 32-bit value, then an NLA.
bool print_pgmcc(dissect_context* ctx, const uint8_t* option, uint32_t length, const char* label,
                 const char* too_short_text, const char* wrong_length_text)
{
    char text[nla_text_size];
    if (!option_nla_text(ctx, option, length, 12, too_short_text, wrong_length_text, text))
        return false;
    ctx->print(ctx, " PGMCC %s %u %s", label, load_be_u32(option + 4), text);
    return true;
}

bool print_pgmcc_data(dissect_context* ctx, const uint8_t* option, uint32_t length)
{
    return print_pgmcc(ctx, option, length, "DATA", "[Bad OPT_PGMCC_DATA option, length %u < %u]",
                       "[Bad OPT_PGMCC_DATA option, length %u != %u + address size]");
}

bool print_pgmcc_feedback(dissect_context* ctx, const uint8_t* option, uint32_t length)
{
    return print_pgmcc(ctx, option, length, "FEEDBACK", "[Bad PGM_OPT_PGMCC_FEEDBACK option, length %u < %u]",
                       "[Bad OPT_PGMCC_FEEDBACK option, length %u != %u + address size]");
}

struct pgm_option_row {
    uint8_t type;
    uint8_t required_length; // 0: any length
    const char* bad_length_text;
    pgm_option_printer print;
};

constexpr pgm_option_row pgm_option_rows[] = {
    {0, 4, "[Bad OPT_LENGTH option, length %u != %u]", print_opt_length},
    {1, 16, "[Bad OPT_FRAGMENT option, length %u != %u]", print_fragment},
    {.type = 2, .required_length = 0, .bad_length_text = nullptr, .print = print_nak_list},
    {3, 8, "[Bad OPT_JOIN option, length %u != %u]", print_one_word<join_format>},
    {4, 12, "[Bad OPT_NAK_BO_IVL option, length %u != %u]", print_two_words<backoff_interval_format>},
    {5, 12, "[Bad OPT_NAK_BO_RNG option, length %u != %u]", print_two_words<backoff_range_format>},
    {.type = 7, .required_length = 0, .bad_length_text = nullptr, .print = print_redirect},
    {8, 8, "[Bad OPT_PARITY_PRM option, length %u != %u]", print_one_word<parity_prm_format>},
    {9, 8, "[Bad OPT_PARITY_GRP option, length %u != %u]", print_one_word<parity_grp_format>},
    {10, 8, "[Bad OPT_CURR_TGSIZE option, length %u != %u]", print_one_word<curr_tgsize_format>},
    {11, 4, "[Bad OPT_NBR_UNREACH option, length %u != %u]", print_flag<nbr_unreach_text>},
    {.type = 12, .required_length = 0, .bad_length_text = nullptr, .print = print_path_nla},
    {13, 4, "[Bad OPT_SYN option, length %u != %u]", print_flag<syn_text>},
    {14, 4, "[Bad OPT_FIN option, length %u != %u]", print_flag<fin_text>},
    {15, 4, "[Bad OPT_RST option, length %u != %u]", print_flag<rst_text>},
    {.type = 16, .required_length = 0, .bad_length_text = nullptr, .print = print_flag<cr_text>},
    {17, 4, "[Bad OPT_CRQST option, length %u != %u]", print_flag<crqst_text>},
    {.type = 18, .required_length = 0, .bad_length_text = nullptr, .print = print_pgmcc_data},
    {.type = 19, .required_length = 0, .bad_length_text = nullptr, .print = print_pgmcc_feedback},
};

const pgm_option_row* find_option_row(uint8_t type)
{
    for (const pgm_option_row& row : pgm_option_rows)
        if (row.type == type)
            return &row;
    return nullptr;
}

bool pgm_option_print(dissect_context* ctx, const uint8_t* option, uint8_t type_byte, uint32_t length)
{
    const pgm_option_row* row = find_option_row(type_byte & pgm_option_type_mask);
    if (row == nullptr) {
        ctx->print(ctx, " OPT_%02X [%u] ", type_byte, length);
        return true;
    }
    if (row->required_length != 0 && length != row->required_length) {
        ctx->print(ctx, row->bad_length_text, length, uint32_t{row->required_length});
        return false;
    }
    return row->print(ctx, option, length);
}

enum class walk_end { go_on, stop };

// The option chain at the front of `rest`, which moves past the options
// printed; the first option gives the total length.
walk_end pgm_options_print(dissect_context* ctx, pdu_span& rest)
{
    const uint8_t* first = rest.take_or_mark(ctx, pgm_option_header_length);
    if (first == nullptr)
        return walk_end::stop;
    const uint8_t first_type = first[0] & pgm_option_type_mask;
    if (first_type != 0) {
        ctx->print(ctx, "[First option bad, should be PGM_OPT_LENGTH, is %u]", first_type);
        return walk_end::stop;
    }
    const uint8_t first_length = first[1];
    if (first_length != 4) {
        ctx->print(ctx, "[Bad OPT_LENGTH option, length %u != 4]", first_length);
        return walk_end::stop;
    }
    const uint16_t total = load_be_u16(first + 2);
    if (total < 4) {
        ctx->print(ctx, "[Bad total option length %u < 4]", total);
        return walk_end::stop;
    }
    ctx->print(ctx, " OPTS LEN %u", total);

    pdu_span options{rest.p, total - 4u};
    while (options.left != 0) {
        if (!options.fits(4)) {
            ctx->print(ctx, "[Total option length leaves no room for final option]");
            return walk_end::stop;
        }
        if (!options.has(ctx, 2))
            return walk_end::stop; // never: four bytes are declared
        const uint8_t type_byte = options.p[0];
        const uint32_t length = options.p[1];
        if (length < 4) {
            ctx->print(ctx, "[Bad option, length %u < %u]", length, 4u);
            break;
        }
        pdu_span option;
        if (!options.sub(length, &option)) {
            ctx->print(ctx, "[Total option length leaves no room for final option]");
            return walk_end::stop;
        }
        if (!option.has_or_mark(ctx, length) || !pgm_option_print(ctx, option.p, type_byte, length))
            return walk_end::stop;
        if (type_byte & pgm_option_end)
            break;
    }
    // A chain that claims more than the packet holds leaves `rest` where it was.
    (void)rest.skip(static_cast<uint64_t>(options.p - rest.p));
    return walk_end::go_on;
}

// An NLA: family (2), reserved (2), address. Formats the address and moves
// past it; false after printing why it is not there, or " (invalid)" for a
// family of no known address length.
bool nla_print_text(dissect_context* ctx, pdu_span& rest, char (&text)[nla_text_size])
{
    const uint8_t* nla = rest.take_or_mark(ctx, 4);
    if (nla == nullptr)
        return false;
    const uint16_t family = load_be_u16(nla);
    const uint32_t size = nla_address_length(family);
    if (size == 0) {
        print_invalid_marker(ctx);
        return false;
    }
    const uint8_t* address = rest.take_or_mark(ctx, size);
    if (address == nullptr)
        return false;
    nla_address_text(family, address, text);
    return true;
}

// The fields of each packet type; false when the packet's output ended.
bool pgm_type_print(dissect_context* ctx, uint8_t type, pdu_span& rest)
{
    char source[nla_text_size];
    char group[nla_text_size];
    switch (type) {
    case pgm_spm: {
        const uint8_t* b = rest.take_or_mark(ctx, 12);
        if (b == nullptr || !nla_print_text(ctx, rest, source))
            return false;
        ctx->print(ctx, "SPM seq %u trail %u lead %u nla %s", load_be_u32(b), load_be_u32(b + 4), load_be_u32(b + 8),
                   source);
        return true;
    }
    case pgm_poll: {
        const uint8_t* b = rest.take_or_mark(ctx, 8);
        if (b == nullptr || !nla_print_text(ctx, rest, source))
            return false;
        const uint8_t* tail = rest.take_or_mark(ctx, 12);
        if (tail == nullptr)
            return false;
        ctx->print(ctx, "POLL seq %u round %u nla %s ivl %u rnd 0x%08x mask 0x%08x", load_be_u32(b), load_be_u16(b + 4),
                   source, load_be_u32(tail), load_be_u32(tail + 4), load_be_u32(tail + 8));
        return true;
    }
    case pgm_polr: {
        const uint8_t* b = rest.take_or_mark(ctx, 8);
        if (b == nullptr)
            return false;
        ctx->print(ctx, "POLR seq %u round %u", load_be_u32(b), load_be_u16(b + 4));
        return true;
    }
    case pgm_odata:
    case pgm_rdata: {
        const uint8_t* b = rest.take_or_mark(ctx, 8);
        if (b == nullptr)
            return false;
        ctx->print(ctx, type == pgm_odata ? "ODATA trail %u seq %u" : "RDATA trail %u seq %u", load_be_u32(b + 4),
                   load_be_u32(b));
        return true;
    }
    case pgm_nak:
    case pgm_nnak:
    case pgm_ncf: {
        const uint8_t* b = rest.take_or_mark(ctx, 4);
        if (b == nullptr || !nla_print_text(ctx, rest, source) || !nla_print_text(ctx, rest, group))
            return false;
        ctx->print(ctx, type == pgm_nak ? "NAK " : type == pgm_nnak ? "NNAK " : "NCF ");
        ctx->print(ctx, "(%s -> %s), seq %u", source, group, load_be_u32(b));
        return true;
    }
    case pgm_ack: {
        const uint8_t* b = rest.take_or_mark(ctx, 8);
        if (b == nullptr)
            return false;
        ctx->print(ctx, "ACK seq %u", load_be_u32(b));
        return true;
    }
    case pgm_spmr:
        ctx->print(ctx, "SPMR");
        return true;
    default:
        ctx->print(ctx, "UNKNOWN type 0x%02x", type);
        return true;
    }
}

struct ip_addresses {
    const char* source;
    const char* destination;
};

ip_addresses ip_address_texts(dissect_context* ctx, const ip_carrier& ip)
{
    // The carrier read its addresses before it handed the packet on.
    if (ip.ipv6())
        return {ip6addr_string(ctx, ip.source), ip6addr_string(ctx, ip.destination)};
    const char* source = ipaddr_string(ctx, ip.source);
    return {source, ipaddr_string(ctx, ip.destination)};
}

} // namespace

void pgm_print(dissect_context* ctx, pdu_span pdu, const ip_carrier& ip)
{
    ctx->protocol_name = "pgm";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    if (!field_available(ctx, p + 2, 2)) {
        const ip_addresses addresses = ip_address_texts(ctx, ip);
        ctx->print(ctx, "%s > %s:", addresses.source, addresses.destination);
        print_cut_or_invalid(ctx, p + 2, 2);
        return;
    }
    // The two ports are captured, as just asked.
    const char* source_port = tcpport_string(ctx, load_be_u16(p));
    const char* destination_port = tcpport_string(ctx, load_be_u16(p + 2));
    // With headers in between, or over UDP, only the ports.
    if (ip.header_protocol == ip_protocol_pgm) {
        const ip_addresses addresses = ip_address_texts(ctx, ip);
        ctx->print(ctx, "%s.%s > %s.%s: ", addresses.source, source_port, addresses.destination, destination_port);
    } else {
        ctx->print(ctx, "%s > %s: ", source_port, destination_port);
    }

    // Blocks are bounded by the capture alone: the length handed in is only
    // printed, so the span declares no end of its own.
    pdu_span rest = undeclared_span(p);
    if (rest.take_or_mark(ctx, pgm_header_length) == nullptr)
        return;
    const uint8_t type = p[4];
    const uint8_t options = p[5];
    const uint16_t tsdu_length = load_be_u16(p + 14);
    ctx->print(ctx, "PGM, length %u", tsdu_length);
    if (!ctx->options.verbose)
        return;
    ctx->print(ctx, " 0x%02x%02x%02x%02x%02x%02x ", p[8], p[9], p[10], p[11], p[12], p[13]);

    if (!pgm_type_print(ctx, type, rest))
        return;
    if ((options & pgm_options_present) && pgm_options_print(ctx, rest) == walk_end::stop)
        return;
    ctx->print(ctx, " [%u]", length);

    if (type != pgm_odata && type != pgm_rdata)
        return;
    for (const pgm_payload_row& row : pgm_payload_rows) {
        if (row.packet_type == ctx->packet_type) {
            row.print(ctx, {rest.p, tsdu_length});
            return;
        }
    }
}
