// Frame Relay: the Q.922 address, RFC 2427 and Cisco-style encapsulations,
// FRF.16 multilink frames and FRF.15 end-to-end fragments.
#include "dissect/lower/frame_relay.h"
#include "dissect/core/address_texts.h"
#include "dissect/core/ether.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/llc.h"
#include "dissect/core/nlpid.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"
#include "dissect/lower/ppp.h"
#include "dissect/lower/q933.h"

namespace
{

constexpr uint32_t flag_cr = 0x02000000;
constexpr uint32_t flag_de = 0x00020000;
constexpr uint32_t flag_becn = 0x00040000;
constexpr uint32_t flag_fecn = 0x00080000;
constexpr uint32_t flag_sdlcore = 0x00000002;

constexpr value_name fr_header_flag_names[] = {
    {flag_cr, "C!"}, {flag_de, "DE"}, {flag_becn, "BECN"}, {flag_fecn, "FECN"}, {flag_sdlcore, "sdlcore"}, {0, nullptr},
};

constexpr value_name frf_flag_names[] = {
    {0x80, "Begin"},
    {0x40, "End"},
    {0x20, "Control"},
    {0, nullptr},
};

constexpr value_name mfr_control_message_names[] = {
    {1, "Add Link"},  {2, "Add Link ACK"}, {3, "Add Link Reject"}, {4, "Hello"},
    {5, "Hello ACK"}, {6, "Remove Link"},  {7, "Remove Link ACK"}, {0, nullptr},
};

constexpr value_name mfr_control_ie_names[] = {
    {1, "Bundle ID"},        {2, "Link ID"}, {3, "Magic Number"}, {5, "Timestamp"},
    {6, "Vendor Extension"}, {7, "Cause"},   {0, nullptr},
};

enum mfr_ie_type : uint8_t {
    mfr_ie_bundle_id = 1,
    mfr_ie_link_id = 2,
    mfr_ie_magic_number = 3,
    mfr_ie_timestamp = 5,
};

constexpr uint8_t ui_control = 0x03;

// Frame Relay has no texts of its own for a frame too short for its header.
constexpr span_stop fr_stop{.short_text = " (invalid)"};

// The Q.922 address at the front of a frame.
struct fr_address {
    uint32_t dlci = 0;
    uint32_t length = 0;
    uint32_t flags = 0;
};

void fr_header_print(dissect_context* ctx, uint32_t length, uint32_t header_length, const fr_address& address,
                     uint16_t protocol)
{
    if (ctx->options.quiet) {
        ctx->print(ctx, "Q.922, DLCI %u, length %u: ", address.dlci, length);
        return;
    }
    const char* flag_text = flag_names_string(fr_header_flag_names, "none", address.flags);
    if (protocol <= 0xff)
        ctx->print(ctx, "Q.922, hdr-len %u, DLCI %u, Flags [%s], NLPID %s (0x%02x), length %u: ", header_length,
                   address.dlci, flag_text, value_name_string(nlpid_names, "unknown", protocol), protocol, length);
    else
        ctx->print(ctx,
                   "Q.922, hdr-len %u, DLCI %u, Flags [%s], cisco-ethertype %s (0x%04x), length %u: ", header_length,
                   address.dlci, flag_text, value_name_string(ethertype_names, "unknown", protocol), protocol, length);
}

void frf15_print(dissect_context* ctx, pdu_span fragment)
{
    const uint32_t length = fragment.left;
    const uint8_t* header = fragment.take(ctx, 2);
    if (header == nullptr) {
        print_invalid_marker(ctx);
        return;
    }
    const uint8_t first = header[0];
    const uint32_t sequence = uint32_t{first & 0x1eu} << 7 | header[1];
    ctx->print(ctx, "FRF.15, seq 0x%03x, Flags [%s],%s Fragmentation, length %u", sequence,
               flag_names_string(frf_flag_names, "none", first & 0xe0u), (first & 0x01) ? "Interface" : "End-to-End",
               length);
}

// The NLPID payloads of an RFC 2427 frame; `header_length` ends at the NLPID.
void fr_payload_print(dissect_context* ctx, pdu_span frame, const fr_address& address, uint32_t header_length,
                      uint8_t nlpid)
{
    pdu_span payload = frame;
    (void)payload.skip(header_length); // the caller checked the header against the frame
    // The link header ends at the NLPID, whatever the payload reads again or
    // carries in front of its own header (SNAP).
    note_link_payload(ctx, payload.p);
    switch (nlpid) {
    case nlpid_ipv4:
        ip_print(ctx, payload);
        break;
    case nlpid_ipv6:
        ip6_print(ctx, payload);
        break;
    case nlpid_clnp:
    case nlpid_esis:
    case nlpid_isis:
        // OSI reads the NLPID again.
        isoclns_print(ctx, {payload.p - 1, payload.left + 1});
        break;
    case nlpid_snap:
        if (!snap_print(ctx, payload, nullptr, nullptr, 0)) {
            if (!ctx->options.print_link_header)
                fr_header_print(ctx, frame.left, header_length, address, nlpid);
            if (ctx->suppress_default_print == 0)
                ctx->default_print(ctx, frame.p, frame.left);
        }
        break;
    case nlpid_q933:
        q933_print(ctx, payload);
        break;
    case nlpid_frf15:
        frf15_print(ctx, payload);
        break;
    case nlpid_ppp:
        ppp_print(ctx, payload);
        break;
    default:
        if (!ctx->options.print_link_header)
            fr_header_print(ctx, frame.left, address.length, address, nlpid);
        if (ctx->options.hex_dump == 0)
            ctx->default_print(ctx, payload.p, payload.left);
        break;
    }
}

void mfr_ie_value_print(dissect_context* ctx, uint8_t type, pdu_span value)
{
    constexpr uint32_t maximum_id_length = 50;
    constexpr uint32_t maximum_timestamp_length = 14;
    const uint32_t value_length = value.left;
    switch (type) {
    case mfr_ie_bundle_id:
    case mfr_ie_link_id:
        print_packet_cstring(ctx, value.p, value_length < maximum_id_length ? value_length : maximum_id_length,
                             nullptr);
        return;
    case mfr_ie_magic_number: {
        uint32_t magic = 0;
        if (value_length == 4 && value.read_be_u32(ctx, &magic)) {
            ctx->print(ctx, "0x%08x", magic);
        } else {
            ctx->print(ctx, "[IE data length %d != 4]", static_cast<int>(value_length));
            print_invalid_marker(ctx);
        }
        return;
    }
    case mfr_ie_timestamp:
        if (value_length > maximum_timestamp_length) {
            ctx->print(ctx, "[Timestamp IE length %d > 14]", static_cast<int>(value_length));
            print_invalid_marker(ctx);
            return;
        }
        break;
    default:
        break;
    }
    if (ctx->options.verbose == 1)
        print_unknown_data(ctx, value.p, "\n\t  ", value_length);
}

// Link-integrity control frame with its information elements; always 3.
uint32_t mfr_control_print(dissect_context* ctx, pdu_span frame)
{
    constexpr uint32_t control_header_length = 3;
    // mfr_print asked for more than the header.
    const uint8_t* header = frame.p;
    pdu_span s = frame;
    (void)s.skip(control_header_length);
    const uint8_t message = header[2];
    ctx->print(ctx, "FRF.16 Control, Flags [%s], %s, length %u",
               flag_names_string(frf_flag_names, "none", header[0] & 0xe0u),
               value_name_string(mfr_control_message_names, "Unknown Message (0x%02x)", message), frame.left);
    if (!ctx->options.verbose)
        return control_header_length;

    while (s.left > 2) {
        if (!s.has_or_mark(ctx, 2))
            return frame.left;
        const uint8_t type = s.p[0];
        const uint8_t ie_length = s.p[1];
        ctx->print(ctx, "\n\tIE %s (%u), length %u: ", value_name_string(mfr_control_ie_names, "Unknown", type), type,
                   ie_length);
        if (type == 0 || ie_length <= 2)
            break;
        // An element running past the frame is not read from what follows it.
        pdu_span ie;
        if (!s.sub(ie_length, &ie)) {
            print_invalid_marker(ctx);
            break;
        }
        if (!ie.has_or_mark(ctx, ie_length))
            return frame.left;
        pdu_span value = ie;
        (void)value.skip(2); // the type and length, read above
        mfr_ie_value_print(ctx, type, value);
        if (ctx->options.verbose > 1)
            print_unknown_data(ctx, value.p, "\n\t  ", value.left);
    }
    return control_header_length;
}

uint32_t fr_print_body(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "fr";
    const uint8_t* const p = frame.p;
    const uint32_t length = frame.left;
    fr_address address;
    // Each step tests the header up to the byte it reads, the address
    // already tested included.
    const q922_parse parsed = parse_q922_header(ctx, frame, &address.dlci, &address.length, &address.flags);
    if (parsed == q922_parse::cut_short) {
        (void)frame.has_or_mark(ctx, address.length, fr_stop); // known to fail: it prints why
        return 0;
    }
    if (parsed == q922_parse::invalid) {
        ctx->print(ctx, "Q.922, invalid address");
        return 0;
    }
    if (!frame.has_or_mark(ctx, address.length + 1, fr_stop))
        return 0;

    const uint8_t control = p[address.length];
    if (control != ui_control && address.dlci != 0) {
        if (frame.available(ctx, address.length + 2)) {
            const uint16_t ethertype = load_be_u16(p + address.length);
            const uint32_t cisco_header_length = address.length + 2;
            if (ctx->options.print_link_header)
                fr_header_print(ctx, length, address.length, address, ethertype);
            if (ethertype_print(ctx, ethertype, {p + cisco_header_length, length - cisco_header_length}, nullptr,
                                nullptr))
                return cisco_header_length;
        }
        ctx->print(ctx, "UI %02x! ", control);
    }

    if (!frame.has_or_mark(ctx, address.length + 2, fr_stop))
        return 0;
    // A 3-byte address is the one expected with a pad byte.
    uint32_t header_length;
    if (p[address.length + 1] == 0x00) {
        if (address.length != 3)
            ctx->print(ctx, "Pad! ");
        header_length = address.length + 3;
    } else {
        if (address.length == 3)
            ctx->print(ctx, "No pad! ");
        header_length = address.length + 2;
    }

    if (!frame.has_or_mark(ctx, header_length, fr_stop))
        return 0;
    const uint8_t nlpid = p[header_length - 1];
    if (ctx->options.print_link_header)
        fr_header_print(ctx, length, address.length, address, nlpid);
    fr_payload_print(ctx, frame, address, header_length, nlpid);
    return header_length;
}

} // namespace

uint32_t fr_print(dissect_context* ctx, pdu_span frame)
{
    // Frame Relay can come back here through the payloads it carries.
    return print_nested(ctx, [&] { return fr_print_body(ctx, frame); });
}

uint32_t fr_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "fr";
    constexpr uint32_t minimum_length = 4;
    if (!frame.has_or_mark(ctx, minimum_length, fr_stop))
        return frame.captured(ctx);
    return fr_print(ctx, frame);
}

uint32_t mfr_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "mfr";
    constexpr uint32_t minimum_length = 4;
    if (!frame.fits(minimum_length)) {
        ctx->print(ctx, "[length %u < 4]", frame.left);
        print_invalid_marker(ctx);
        return frame.left;
    }
    if (!frame.has_or_mark(ctx, minimum_length))
        return frame.left;

    const uint8_t* header = frame.p;
    const uint8_t frame_flags = header[0] & 0xe0;
    if (frame_flags == 0xe0 && header[1] == 0)
        return mfr_control_print(ctx, frame);

    constexpr uint32_t fragment_header_length = 2;
    const uint32_t sequence = uint32_t{header[0] & 0x1eu} << 7 | header[1];
    const char* flag_text = flag_names_string(frf_flag_names, "none", frame_flags);
    if (frame_flags == 0xc0 || frame_flags == 0x80) {
        ctx->print(ctx, "FRF.16 Frag, seq %u, Flags [%s], ", sequence, flag_text);
        pdu_span fragment = frame;
        (void)fragment.skip(fragment_header_length); // within the minimum asked above
        // The fragment header alone is link header: the frame inside is payload.
        note_link_payload(ctx, fragment.p);
        fr_print(ctx, fragment);
        return fragment_header_length;
    }
    ctx->print(ctx, "FRF.16 Frag, seq %u, Flags [%s]", sequence, flag_text);
    print_unknown_data(ctx, frame.p, "\n\t", frame.left);
    return 0;
}

uint32_t mfr_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "mfr";
    constexpr uint32_t minimum_length = 2;
    if (!frame.has_or_mark(ctx, minimum_length, fr_stop))
        return frame.captured(ctx);
    return mfr_print(ctx, frame);
}
