// Frame Relay: the Q.922 address, RFC 2427 and Cisco-style encapsulations,
// FRF.16 multilink frames and FRF.15 end-to-end fragments.
#include "dissect/lower/frame_relay.h"
#include "dissect/core/address_texts.h"
#include "dissect/core/dissect.h"
#include "dissect/core/ether.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/llc.h"
#include "dissect/core/nlpid.h"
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

void fr_header_print(dissect_context* ctx, uint32_t length, uint32_t header_length, uint32_t dlci, uint32_t flags,
                     uint16_t protocol)
{
    if (ctx->options.quiet) {
        ctx->print(ctx, "Q.922, DLCI %u, length %u: ", dlci, length);
        return;
    }
    const char* flag_text = flag_names_string(fr_header_flag_names, "none", flags);
    if (protocol <= 0xff)
        ctx->print(ctx, "Q.922, hdr-len %u, DLCI %u, Flags [%s], NLPID %s (0x%02x), length %u: ", header_length, dlci,
                   flag_text, value_name_string(nlpid_names, "unknown", protocol), protocol, length);
    else
        ctx->print(ctx,
                   "Q.922, hdr-len %u, DLCI %u, Flags [%s], cisco-ethertype %s (0x%04x), length %u: ", header_length,
                   dlci, flag_text, value_name_string(ethertype_names, "unknown", protocol), protocol, length);
}

void frf15_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    if (length < 2) {
        print_invalid_marker(ctx);
        return;
    }
    const uint8_t first = fetch_u8(ctx, p);
    const uint32_t sequence = uint32_t{first & 0x1eu} << 7 | fetch_u8(ctx, p + 1);
    ctx->print(ctx, "FRF.15, seq 0x%03x, Flags [%s],%s Fragmentation, length %u", sequence,
               flag_names_string(frf_flag_names, "none", first & 0xe0u), (first & 0x01) ? "Interface" : "End-to-End",
               length);
}

// The NLPID payloads of an RFC 2427 frame; `header_length` ends at the NLPID.
void fr_payload_print(dissect_context* ctx, const uint8_t* frame, uint32_t length, uint32_t address_length,
                      uint32_t header_length, uint32_t dlci, uint32_t flags, uint8_t nlpid)
{
    const uint8_t* payload = frame + header_length;
    const uint32_t payload_length = length - header_length;
    switch (nlpid) {
    case 0xcc:
        ip_print(ctx, {payload, payload_length});
        break;
    case 0x8e:
        ip6_print(ctx, {payload, payload_length});
        break;
    case 0x81:
    case 0x82:
    case 0x83:
        isoclns_print(ctx, {payload - 1, payload_length + 1});
        break;
    case 0x80:
        if (!snap_print(ctx, {payload, payload_length}, nullptr, nullptr, 0)) {
            if (!ctx->options.print_link_header)
                fr_header_print(ctx, payload_length + header_length, header_length, dlci, flags, nlpid);
            if (ctx->suppress_default_print == 0)
                ctx->default_print(ctx, frame, payload_length + header_length);
        }
        break;
    case 0x08:
        q933_print(ctx, {payload, payload_length});
        break;
    case 0xb1:
        frf15_print(ctx, payload, payload_length);
        break;
    case 0xcf:
        ppp_print(ctx, payload, payload_length);
        break;
    default:
        if (!ctx->options.print_link_header)
            fr_header_print(ctx, payload_length + header_length, address_length, dlci, flags, nlpid);
        if (ctx->options.hex_dump == 0)
            ctx->default_print(ctx, payload, payload_length);
        break;
    }
}

void mfr_ie_value_print(dissect_context* ctx, uint8_t type, const uint8_t* value, uint32_t value_length)
{
    constexpr uint32_t maximum_id_length = 50;
    constexpr uint32_t maximum_timestamp_length = 14;
    switch (type) {
    case mfr_ie_bundle_id:
    case mfr_ie_link_id:
        print_packet_cstring(ctx, value, value_length < maximum_id_length ? value_length : maximum_id_length, nullptr);
        return;
    case mfr_ie_magic_number:
        if (value_length == 4) {
            ctx->print(ctx, "0x%08x", fetch_be_u32(ctx, value));
        } else {
            ctx->print(ctx, "[IE data length %d != 4]", static_cast<int>(value_length));
            print_invalid_marker(ctx);
        }
        return;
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
        print_unknown_data(ctx, value, "\n\t  ", value_length);
}

// Link-integrity control frame with its information elements; always 3.
uint32_t mfr_control_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    constexpr uint32_t control_header_length = 3;
    const uint8_t message = fetch_u8(ctx, p + 2);
    ctx->print(ctx, "FRF.16 Control, Flags [%s], %s, length %u",
               flag_names_string(frf_flag_names, "none", fetch_u8(ctx, p) & 0xe0u),
               value_name_string(mfr_control_message_names, "Unknown Message (0x%02x)", message), length);
    if (!ctx->options.verbose)
        return control_header_length;

    pdu_span s{p + control_header_length, length - control_header_length};
    while (s.left > 2) {
        const uint8_t* ie = s.p;
        if (!field_available(ctx, ie, 2)) {
            print_cut_or_invalid(ctx, ie, 2);
            return length;
        }
        const uint8_t type = ie[0];
        const uint8_t ie_length = ie[1];
        ctx->print(ctx, "\n\tIE %s (%u), length %u: ", value_name_string(mfr_control_ie_names, "Unknown", type), type,
                   ie_length);
        if (type == 0 || ie_length <= 2)
            break;
        // An element running past the frame is not read from what follows it.
        if (!s.skip(ie_length)) {
            print_invalid_marker(ctx);
            break;
        }
        if (!field_available(ctx, ie, ie_length)) {
            print_cut_or_invalid(ctx, ie, ie_length);
            return length;
        }
        const uint32_t value_length = ie_length - 2u;
        mfr_ie_value_print(ctx, type, ie + 2, value_length);
        if (ctx->options.verbose > 1)
            print_unknown_data(ctx, ie + 2, "\n\t  ", value_length);
    }
    return control_header_length;
}

} // namespace

static uint32_t fr_print_body(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "fr";
    uint32_t dlci = 0;
    uint32_t address_length = 0;
    uint32_t flags = 0;
    // Each step tests the header up to the byte it reads, the address
    // already tested included.
    const pdu_span frame{p, length};
    const q922_parse parsed = parse_q922_header(ctx, frame, &dlci, &address_length, &flags);
    if (parsed == q922_parse::cut_short) {
        (void)frame.has_or_mark(ctx, address_length, fr_stop); // known to fail: it prints why
        return 0;
    }
    if (parsed == q922_parse::invalid) {
        ctx->print(ctx, "Q.922, invalid address");
        return 0;
    }
    if (!frame.has_or_mark(ctx, address_length + 1, fr_stop))
        return 0;

    const uint8_t control = p[address_length];
    if (control != ui_control && dlci != 0) {
        if (frame.available(ctx, address_length + 2)) {
            const uint16_t ethertype = fetch_be_u16(ctx, p + address_length);
            const uint32_t cisco_header_length = address_length + 2;
            if (ctx->options.print_link_header)
                fr_header_print(ctx, length, address_length, dlci, flags, ethertype);
            if (ethertype_print(ctx, ethertype, {p + cisco_header_length, length - cisco_header_length}, nullptr,
                                nullptr))
                return cisco_header_length;
        }
        ctx->print(ctx, "UI %02x! ", control);
    }

    if (!frame.has_or_mark(ctx, address_length + 2, fr_stop))
        return 0;
    // A 3-byte address is the one expected with a pad byte.
    uint32_t header_length;
    if (p[address_length + 1] == 0x00) {
        if (address_length != 3)
            ctx->print(ctx, "Pad! ");
        header_length = address_length + 3;
    } else {
        if (address_length == 3)
            ctx->print(ctx, "No pad! ");
        header_length = address_length + 2;
    }

    if (!frame.has_or_mark(ctx, header_length, fr_stop))
        return 0;
    const uint8_t nlpid = p[header_length - 1];
    if (ctx->options.print_link_header)
        fr_header_print(ctx, length, address_length, dlci, flags, nlpid);
    fr_payload_print(ctx, p, length, address_length, header_length, dlci, flags, nlpid);
    return header_length;
}

uint32_t fr_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    // Frame Relay can come back here through the payloads it carries.
    return print_nested(ctx, [&] { return fr_print_body(ctx, p, length); });
}

uint32_t fr_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "fr";
    constexpr uint32_t minimum_length = 4;
    if (!frame.has_or_mark(ctx, minimum_length, fr_stop))
        return frame.captured(ctx);
    return fr_print(ctx, frame.p, frame.left);
}

uint32_t mfr_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "mfr";
    constexpr uint32_t minimum_length = 4;
    if (length < minimum_length) {
        ctx->print(ctx, "[length %u < 4]", length);
        print_invalid_marker(ctx);
        return length;
    }
    if (!field_available(ctx, p, minimum_length)) {
        print_cut_or_invalid(ctx, p, minimum_length);
        return length;
    }

    const uint8_t frame_flags = p[0] & 0xe0;
    if (frame_flags == 0xe0 && p[1] == 0)
        return mfr_control_print(ctx, p, length);

    constexpr uint32_t fragment_header_length = 2;
    const uint32_t sequence = uint32_t{p[0] & 0x1eu} << 7 | p[1];
    const char* flag_text = flag_names_string(frf_flag_names, "none", frame_flags);
    if (frame_flags == 0xc0 || frame_flags == 0x80) {
        ctx->print(ctx, "FRF.16 Frag, seq %u, Flags [%s], ", sequence, flag_text);
        fr_print(ctx, p + fragment_header_length, length - fragment_header_length);
        return fragment_header_length;
    }
    ctx->print(ctx, "FRF.16 Frag, seq %u, Flags [%s]", sequence, flag_text);
    print_unknown_data(ctx, p, "\n\t", length);
    return 0;
}

uint32_t mfr_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "mfr";
    constexpr uint32_t minimum_length = 2;
    if (!frame.has_or_mark(ctx, minimum_length, fr_stop))
        return frame.captured(ctx);
    return mfr_print(ctx, frame.p, frame.left);
}
