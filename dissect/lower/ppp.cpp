// PPP: the link printers, the frame printer other protocols call, the
// protocol-number demultiplexer, HDLC un-escaping, and multilink fragments.
#include "dissect/lower/ppp.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"
#include "dissect/lower/chdlc.h"
#include "dissect/lower/ppp_internal.h"

#include <cstdlib>

const value_name ppp_protocol_names[] = {
#define PPP_PROTOCOL(identifier, number, name) {(number), (name)},
#include "capture/registries/ppp_protocols.def"
    {0, nullptr},
};

namespace
{

constexpr value_name mlppp_flag_names[] = {
    {0x80, "begin"},
    {0x40, "end"},
    {0, nullptr},
};

// A frame too short for its header is malformed; PPP has no text of its own
// for it.
constexpr span_stop ppp_stop{.short_text = " (invalid)"};

bool has_protocol_name(uint32_t protocol)
{
    for (const value_name* row = ppp_protocol_names; row->name != nullptr; ++row)
        if (row->value == protocol)
            return true;
    return false;
}

// A protocol whose high byte is the HDLC flag means the frame still carries
// its byte stuffing.
bool is_hdlc_flag_protocol(uint32_t protocol)
{
    return (protocol >> 8) == 0x7e;
}

// Prints the un-escaped frame: `frame` is its declared part, from the
// buffer's start; false when it is too short.
bool ppp_unescaped_print(dissect_context* ctx, pdu_span frame)
{
    uint8_t first = 0;
    if (!frame.read_u8(ctx, &first))
        return false;
    // IPv4 and IPv6 may come with the protocol field compressed to a byte.
    if (first == ppp_protocol_ip || first == ppp_protocol_ipv6) {
        ppp_protocol_print(ctx, first, frame);
        return true;
    }
    uint8_t second = 0;
    if (!frame.read_u8(ctx, &second))
        return false;
    uint16_t protocol = static_cast<uint16_t>(first << 8 | second);
    if (protocol == 0xff03 && !frame.read_be_u16(ctx, &protocol))
        return false;
    // Escaping is undone once: a flag byte still in the protocol is bad data.
    if (is_hdlc_flag_protocol(protocol))
        ctx->print(ctx, "(protocol 0x%04x invalid)", protocol);
    else
        ppp_protocol_print(ctx, protocol, frame);
    return true;
}

void ppp_hdlc_copy_print(dissect_context* ctx, pdu_span frame)
{
    // Whatever is captured is un-escaped: the escaping makes the declared
    // length no bound on the frame.
    const uint8_t* p = frame.p;
    const uint32_t n = bytes_available_after(ctx, p);
    if (n == 0 || frame.left == 0)
        return;
    auto* buffer = static_cast<uint8_t*>(malloc(n));
    if (buffer == nullptr)
        ctx->error(ctx, 12, "%s: malloc", "ppp_hdlc");

    // All n bytes from p are captured, so they are read directly.
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t c = p[i];
        if (c == 0x7d) {
            if (i + 1 == n)
                break;
            c = static_cast<uint8_t>(p[++i] ^ 0x20);
        }
        buffer[m++] = c;
    }

    // A frame captured whole un-escapes to a copy that ends where its bytes
    // do. Of a cut one only the head is known: the copy is cut too, and
    // declares what the frame declares, so that what it carries ends with
    // the marker rather than at the copy's size.
    const bool whole = declared_part_captured(ctx);
    if (!buffer_stack_push_buffer(ctx, buffer, buffer, m)) {
        free(buffer);
        ctx->error(ctx, 12, "%s: can't push buffer on buffer stack", "ppp_hdlc");
    }
    const bool printed = ppp_unescaped_print(ctx, {buffer, whole ? m : frame.left});
    buffer_stack_pop(ctx);
    if (!printed)
        print_truncation_marker(ctx);
}

void ppp_hdlc_body(dissect_context* ctx, pdu_span frame)
{
    // The frame's own end decides whether it is captured whole.
    print_narrowed(ctx, frame.p, frame.left, [&] { ppp_hdlc_copy_print(ctx, frame); });
}

} // namespace

void ppp_hdlc(dissect_context* ctx, pdu_span frame)
{
    print_nested(ctx, [&] { ppp_hdlc_body(ctx, frame); });
}

// The control protocols' printer as a row's adapter hands it a payload.
static void ppp_control_pdu_print(dissect_context* ctx, pdu_span payload, uint32_t protocol)
{
    ppp_control_print(ctx, protocol, payload);
}

void ppp_protocol_print(dissect_context* ctx, uint32_t protocol, pdu_span payload)
{
    note_link_payload(ctx, payload.p);
    if (is_hdlc_flag_protocol(protocol)) {
        // The flag byte was taken for the protocol's first byte; the frame
        // starts at the byte after it, one byte before the payload.
        const uint32_t left = payload.left == UINT32_MAX ? payload.left : payload.left + 1;
        ppp_hdlc(ctx, {payload.p - 1, left});
        return;
    }
    switch (protocol) {
    case ppp_protocol_lcp:
    case ppp_protocol_ipcp:
    case ppp_protocol_osicp:
    case ppp_protocol_mplscp:
    case ppp_protocol_ip6cp:
    case ppp_protocol_ccp:
    case ppp_protocol_bacp:
        print_pdu<ppp_control_pdu_print>(ctx, payload, protocol);
        return;
    case ppp_protocol_multilink:
        print_pdu<mlppp_print>(ctx, payload);
        return;
    case ppp_protocol_chap:
        print_pdu<chap_print>(ctx, payload);
        return;
    case ppp_protocol_pap:
        print_pdu<pap_print>(ctx, payload);
        return;
    case ppp_protocol_bap:
        print_pdu<bap_print>(ctx, payload);
        return;
    case ppp_protocol_compressed:
        ctx->print(ctx, "compressed PPP data");
        return;
    default:
        break;
    }
    for (const ppp_protocol_row& row : ppp_protocol_rows) {
        if (row.protocol == protocol) {
            row.print(ctx, payload);
            return;
        }
    }
    ctx->print(ctx, "%s ", value_name_string(ppp_protocol_names, "unknown PPP protocol (0x%04x)", protocol));
    print_unknown_data(ctx, payload.p, "\n\t", payload.left);
}

namespace
{

uint32_t ppp_print_body(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "ppp";
    const uint8_t* const start = frame.p;
    const uint32_t length = frame.left;
    if (!frame.has(ctx, 2)) {
        print_invalid_marker(ctx);
        return 0;
    }

    uint32_t header = 0;
    switch (load_be_u16(frame.p)) {
    case 0x0003:
        if (ctx->options.print_link_header)
            ctx->print(ctx, "In  ");
        header = 2;
        break;
    case 0x0103:
        if (ctx->options.print_link_header)
            ctx->print(ctx, "Out ");
        header = 2;
        break;
    case 0xff03:
        header = 2;
        break;
    default:
        break;
    }
    // The protocol field takes one byte or two, but a frame has room for two.
    if (!frame.skip(header) || !frame.fits(2)) {
        print_invalid_marker(ctx);
        return 0;
    }
    uint8_t first = 0;
    (void)frame.read_u8(ctx, &first); // fits, as asked above
    uint32_t protocol = first;
    if ((first & 1) == 0) {
        uint8_t second = 0;
        (void)frame.read_u8(ctx, &second); // fits, as asked above
        protocol = uint32_t{first} << 8 | second;
    }
    header = static_cast<uint32_t>(frame.p - start);

    if (ctx->options.print_link_header) {
        ctx->print(ctx, "%s (0x%04x), length %u", value_name_string(ppp_protocol_names, "unknown", protocol), protocol,
                   length);
        if (!has_protocol_name(protocol))
            return header;
        ctx->print(ctx, ": ");
    }
    ppp_protocol_print(ctx, protocol, frame);
    return header;
}

} // namespace

uint32_t ppp_print(dissect_context* ctx, pdu_span frame)
{
    // PPP carries OSI and OSI carries PPP: nesting is bounded here.
    return print_nested(ctx, [&] { return ppp_print_body(ctx, frame); });
}

uint32_t ppp_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "ppp";
    if (!frame.has_or_mark(ctx, 4, ppp_stop))
        return frame.captured(ctx);
    // The link header counts 4 bytes whatever the frame's own header takes.
    note_link_payload(ctx, frame.p + 4);
    ppp_print(ctx, frame);
    return 4;
}

uint32_t ppp_hdlc_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "ppp_hdlc";
    if (!frame.has_or_mark(ctx, 2, ppp_stop))
        return frame.captured(ctx);
    const uint8_t address = frame.p[0];
    if (address == 0x0f || address == 0x8f)
        return chdlc_link_print(ctx, frame);
    pdu_span payload = frame;
    const uint8_t* header = payload.take_or_mark(ctx, 4, ppp_stop);
    if (header == nullptr)
        return frame.captured(ctx);
    const uint8_t control = header[1];
    if (ctx->options.print_link_header)
        ctx->print(ctx, "%02x %02x %u ", address, control, frame.left);
    if (address != 0xff) {
        ctx->print(ctx, "unknown addr %02x; ctrl %02x", address, control);
        return 2;
    }
    const uint32_t protocol = load_be_u16(header + 2);
    ctx->print(ctx, "%s: ", value_name_string(ppp_protocol_names, "unknown PPP protocol (0x%04x)", protocol));
    ppp_protocol_print(ctx, protocol, payload);
    return 4;
}

uint32_t ppp_bsdos_link_print(dissect_context* ctx, pdu_span frame)
{
    (void)ctx;
    (void)frame;
    return 0;
}

void mlppp_print(dissect_context* ctx, pdu_span fragment)
{
    if (!ctx->options.print_link_header)
        ctx->print(ctx, "MLPPP, ");
    const uint32_t length = fragment.left;
    const uint8_t* header =
        fragment.take_or_mark(ctx, 2, {.marker_name = "mlppp", .short_text = " (invalid)", .marker_lead = ""});
    if (header == nullptr)
        return;
    const uint16_t word = load_be_u16(header);
    ctx->print(ctx, "seq 0x%03x, Flags [%s], length %u", word & 0xfff,
               flag_names_string(mlppp_flag_names, "none", header[0] & 0xc0u), length);
}

void bap_print(dissect_context* ctx, pdu_span packet)
{
    (void)ctx;
    (void)packet;
}
