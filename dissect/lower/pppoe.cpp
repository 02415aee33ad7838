// PPP over Ethernet: the session header, the discovery tags, and the PPP
// frame of a session packet.
#include "dissect/lower/pppoe.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"
#include "dissect/lower/ppp.h"

namespace
{

constexpr uint32_t pppoe_header_length = 6;

constexpr uint8_t pppoe_code_session = 0x00;
constexpr uint8_t pppoe_code_padi = 0x09;

constexpr value_name pppoe_code_names[] = {
    {0x09, "PADI"}, {0x07, "PADO"}, {0x19, "PADR"}, {0x65, "PADS"}, {0xa7, "PADT"}, {0, ""}, {0, nullptr},
};

constexpr value_name pppoe_tag_names[] = {
    {0, "EOL"},
    {0x101, "Service-Name"},
    {0x102, "AC-Name"},
    {0x103, "Host-Uniq"},
    {0x104, "AC-Cookie"},
    {0x105, "Vendor-Specific"},
    {0x110, "Relay-Session-ID"},
    {0x120, "PPP-Max-Payload"},
    {0x201, "Service-Name-Error"},
    {0x202, "AC-System-Error"},
    {0x203, "Generic-Error"},
    {0, nullptr},
};

// Text tags are quoted, anything mostly binary is shown in hex.
void pppoe_tag_value_print(dissect_context* ctx, const char* name, pdu_span value)
{
    const uint32_t length = value.left;
    const uint8_t* bytes = value.take(ctx, length); // all of it: the value is declared whole
    constexpr uint32_t shown_maximum = 79;
    char shown[shown_maximum + 1];
    uint32_t shown_length = 0;
    uint32_t printable = 0;
    uint32_t unprintable = 0;
    for (; shown_length < length && shown_length < shown_maximum; ++shown_length) {
        const uint8_t c = bytes[shown_length];
        if (c >= 0x20 && c <= 0x7e) {
            shown[shown_length] = static_cast<char>(c);
            ++printable;
        } else {
            shown[shown_length] = '.';
            ++unprintable;
        }
    }
    shown[shown_length] = '\0';
    if (printable > unprintable) {
        const int width = static_cast<int>(shown_length);
        ctx->print(ctx, " [%s \"%*.*s\"]", name, width, width, shown);
        return;
    }
    ctx->print(ctx, " [%s 0x", name);
    for (uint32_t i = 0; i < length; ++i)
        ctx->print(ctx, "%02X", bytes[i]);
    ctx->print(ctx, "]");
}

void pppoe_tags_print(dissect_context* ctx, pdu_span s)
{
    // Before the first tag the type counts as not EOL.
    uint32_t type = 0xffff;
    while (type != 0 && s.left > 0) {
        // A tag running past the payload is not read from what follows it.
        const uint8_t* header = s.take(ctx, 4);
        pdu_span value;
        if (header == nullptr || !s.sub(load_be_u16(header + 2), &value)) {
            print_invalid_marker(ctx);
            return;
        }
        type = load_be_u16(header);
        const char* name = value_name_string(pppoe_tag_names, "TAG-0x%x", type);
        if (value.left == 0)
            ctx->print(ctx, " [%s]", name);
        else
            pppoe_tag_value_print(ctx, name, value);
    }
}

} // namespace

uint32_t pppoe_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "pppoe";
    const uint8_t* header = frame.take(ctx, pppoe_header_length);
    if (header == nullptr) {
        ctx->print(ctx, " (length %u < %u)", frame.left, pppoe_header_length);
        print_invalid_marker(ctx);
        return 0;
    }
    const uint8_t version_type = header[0];
    const uint8_t code = header[1];
    const uint16_t session = load_be_u16(header + 2);
    uint32_t payload_length = load_be_u16(header + 4);
    const uint32_t left = frame.left;

    if ((version_type >> 4) != 1)
        ctx->print(ctx, " [ver %u]", version_type >> 4);
    if ((version_type & 0x0f) != 1)
        ctx->print(ctx, " [type %u]", version_type & 0x0fu);
    ctx->print(ctx, "PPPoE %s", value_name_string(pppoe_code_names, "PAD-%x", code));
    if (code == pppoe_code_padi && payload_length > 1478)
        ctx->print(ctx, " [len %u!]", payload_length);
    if (payload_length > left) {
        ctx->print(ctx, " [len %u > %u!]", payload_length, left);
        payload_length = left;
    }
    if (session != 0)
        ctx->print(ctx, " [ses 0x%x]", session);

    pdu_span payload;
    (void)frame.sub(payload_length, &payload); // held to what is left just above
    if (code == pppoe_code_session) {
        ctx->print(ctx, " ");
        // The session's length ends what it carries: an IP datagram that
        // claims more reads nothing past it.
        return pppoe_header_length +
               print_narrowed(ctx, payload.p, payload.left, [&] { return ppp_print(ctx, payload); });
    }
    pppoe_tags_print(ctx, payload);
    return pppoe_header_length;
}

uint32_t pppoe_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "pppoe";
    return pppoe_print(ctx, frame);
}
