// RPKI-to-router protocol (RFC 6810) over TCP port 323.
#include "dissect/routing/rpki_rtr.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr value_name rpki_rtr_pdu_type_names[] = {
    {0, "Serial Notify"}, {1, "Serial Query"}, {2, "Reset Query"}, {3, "Cache Response"}, {4, "IPV4 Prefix"},
    {6, "IPV6 Prefix"},   {7, "End of Data"},  {8, "Cache Reset"}, {10, "Error Report"},  {0, nullptr},
};

constexpr value_name rpki_rtr_error_code_names[] = {
    {0, "Corrupt Data"},
    {1, "Internal Error"},
    {2, "No Data Available"},
    {3, "Invalid Request"},
    {4, "Unsupported Protocol Version"},
    {5, "Unsupported PDU Type"},
    {6, "Withdrawal of Unknown Record"},
    {7, "Duplicate Announcement Received"},
    {0, nullptr},
};

constexpr uint32_t header_length = 8;
constexpr uint32_t header_indent = 8;

struct rtr_pdu {
    pdu_span pdu; // from the header on, as long as the header says
    bool recurse;
    uint32_t indent;
};

// A body printer answers false when the PDU's inner lengths do not fit it.
// The PDU's length has been held to the row's, so its fixed fields lie
// within it; the printers ask the span for them as they read.
struct rtr_pdu_row {
    uint32_t type;
    uint32_t length;
    bool at_least; // the length is a minimum rather than the exact size
    bool (*print)(dissect_context* ctx, const rtr_pdu& pdu);
};

uint32_t session_id(dissect_context* ctx, const rtr_pdu& pdu)
{
    return load_be_u16(pdu.pdu.at(ctx, 2, 2));
}

bool serial_print(dissect_context* ctx, const rtr_pdu& pdu)
{
    char indent_text[rpki_rtr_indent_text_size];
    ctx->print(ctx, "%sSession ID: 0x%04x, Serial: %u", rpki_rtr_indent_string(indent_text, pdu.indent + 2),
               session_id(ctx, pdu), load_be_u32(pdu.pdu.at(ctx, 8, 4)));
    return true;
}

bool no_body_print(dissect_context*, const rtr_pdu&)
{
    return true;
}

bool cache_response_print(dissect_context* ctx, const rtr_pdu& pdu)
{
    char indent_text[rpki_rtr_indent_text_size];
    ctx->print(ctx, "%sSession ID: 0x%04x", rpki_rtr_indent_string(indent_text, pdu.indent + 2), session_id(ctx, pdu));
    return true;
}

// IPv4 and IPv6 prefixes differ only in the address size.
bool prefix_print(dissect_context* ctx, const rtr_pdu& pdu)
{
    char indent_text[rpki_rtr_indent_text_size];
    // The row's length is the whole PDU: 20 bytes for IPv4, 32 for IPv6.
    const uint8_t* p = pdu.pdu.at(ctx, 0, pdu.pdu.left);
    bool ipv6 = p[1] == 6;
    const char* prefix = ipv6 ? ip6addr_string(ctx, p + 12) : ipaddr_string(ctx, p + 12);
    uint32_t as = load_be_u32(p + (ipv6 ? 28 : 16));
    ctx->print(ctx, "%sIPv%c Prefix %s/%u-%u, origin-as %u, flags 0x%02x",
               rpki_rtr_indent_string(indent_text, pdu.indent + 2), ipv6 ? '6' : '4', prefix, p[9], p[10], as, p[8]);
    return true;
}

bool error_report_print(dissect_context* ctx, const rtr_pdu& pdu)
{
    char indent_text[rpki_rtr_indent_text_size];
    const uint8_t* p = pdu.pdu.at(ctx, 0, 12);
    uint32_t code = load_be_u16(p + 2);
    uint32_t encapsulated_length = load_be_u32(p + 8);
    ctx->print(ctx, "%sError code: %s (%u), Encapsulated PDU length: %u",
               rpki_rtr_indent_string(indent_text, pdu.indent + 2),
               value_name_string(rpki_rtr_error_code_names, "Unknown", code), code, encapsulated_length);
    pdu_span rest = pdu.pdu;
    if (!rest.skip(12))
        return false;
    if (encapsulated_length > 0) {
        pdu_span encapsulated;
        if (!rest.sub(encapsulated_length, &encapsulated))
            return false;
        if (pdu.recurse) {
            ctx->print(ctx, "%s-----encapsulated PDU-----", rpki_rtr_indent_string(indent_text, pdu.indent + 4));
            print_nested(ctx, [&] { rpki_rtr_one_pdu_print(ctx, encapsulated, false, pdu.indent + 2); });
        } else {
            field_require(ctx, encapsulated.p, encapsulated.left);
        }
    }
    uint32_t text_length;
    if (!rest.read_be_u32(ctx, &text_length))
        return false;
    if (text_length > 0) {
        pdu_span text;
        if (!rest.sub(text_length, &text))
            return false;
        ctx->print(ctx, "%sError text: ", rpki_rtr_indent_string(indent_text, pdu.indent + 2));
        print_packet_text_until(ctx, text.p, text.left, nullptr);
    }
    return true;
}

constexpr rtr_pdu_row rtr_pdu_rows[] = {
    {0, 12, false, serial_print},        {1, 12, false, serial_print}, {2, 8, false, no_body_print},
    {3, 8, false, cache_response_print}, {4, 20, false, prefix_print}, {6, 32, false, prefix_print},
    {7, 12, false, serial_print},        {8, 8, false, no_body_print}, {10, 12, true, error_report_print},
};

const rtr_pdu_row* find_pdu_row(uint32_t type)
{
    for (const rtr_pdu_row& row : rtr_pdu_rows)
        if (row.type == type)
            return &row;
    return nullptr;
}

// A bad length takes the rest of the segment with it: there is no telling
// where the next PDU would start.
uint32_t invalid_rest(dissect_context* ctx, const uint8_t* p, uint32_t left)
{
    print_invalid_end(ctx, p, left);
    return left;
}

} // namespace

const char* rpki_rtr_indent_string(char (&buffer)[rpki_rtr_indent_text_size], uint32_t indent)
{
    uint32_t tabs = indent / 8;
    uint32_t blanks = indent % 8;
    if (tabs + blanks + 2 > sizeof buffer - 1)
        return "";
    char* out = buffer;
    *out++ = '\n';
    out = static_cast<char*>(memset(out, '\t', tabs)) + tabs;
    out = static_cast<char*>(memset(out, ' ', blanks)) + blanks;
    *out = '\0';
    return buffer;
}

uint32_t rpki_rtr_one_pdu_print(dissect_context* ctx, pdu_span segment, bool recurse, uint32_t indent)
{
    char indent_text[rpki_rtr_indent_text_size];
    const uint8_t* p = segment.p;
    const uint32_t left = segment.left;
    // A header that a segment's end cuts goes on in the next segment.
    pdu_span header;
    if (!pdu_span(segment).sub(header_length, &header)) {
        ctx->print(ctx, "(%u bytes is too few to decode)", left);
        return invalid_rest(ctx, p, left);
    }
    // Declared, as just asked: the reads below ask only the capture, the
    // version before the rest of the header.
    if (!header.has(ctx, 1))
        return invalid_rest(ctx, p, left);
    uint32_t version = p[0];
    if (version != 0) {
        ctx->print(ctx, "%sRPKI-RTRv%u (unknown)", rpki_rtr_indent_string(indent_text, header_indent), version);
        return left;
    }
    if (!header.has(ctx, header_length))
        return invalid_rest(ctx, p, left);
    uint32_t type = p[1];
    uint32_t length = load_be_u32(p + 4);
    ctx->print(ctx, "%sRPKI-RTRv%u, %s PDU (%u), length: %u", rpki_rtr_indent_string(indent_text, header_indent),
               version, value_name_string(rpki_rtr_pdu_type_names, "Unknown", type), type, length);
    pdu_span pdu;
    if (length < header_length || !segment.sub(length, &pdu))
        return invalid_rest(ctx, p, left);

    const rtr_pdu_row* row = find_pdu_row(type);
    if (row != nullptr) {
        bool fits = row->at_least ? pdu.fits(row->length) : length == row->length;
        if (!fits || !row->print(ctx, {pdu, recurse, indent}))
            return invalid_rest(ctx, p, left);
    } else {
        field_require(ctx, pdu.p, pdu.left);
    }
    if (ctx->options.verbose >= 2 || (ctx->options.verbose == 1 && row == nullptr))
        print_unknown_data(ctx, p, "\n\t  ", length);
    return length;
}

void rpki_rtr_print(dissect_context* ctx, pdu_span segment)
{
    ctx->protocol_name = "rpki_rtr";
    if (ctx->options.verbose == 0) {
        ctx->print(ctx, ", RPKI-RTR");
        return;
    }
    // A PDU never takes more than is left of the segment.
    while (segment.left > 0 && segment.skip(rpki_rtr_one_pdu_print(ctx, segment, true, header_indent)))
        continue;
}
