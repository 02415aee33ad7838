// NTP: the time messages of modes 0 to 5 with their trailer, and the header
// of mode-6 control messages.
#include "dissect/app/ntp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/timestamps.h"

namespace
{

constexpr uint32_t ntp_time_header_length = 48;
constexpr uint32_t ntp_control_header_length = 12;

constexpr uint32_t ntp_mode_control = 6;

// Every value of the three bits and of the two leap bits has a name, so the
// tables are indexed.
struct ntp_name {
    const char* text;
    size_t length;
};
template <size_t N> constexpr ntp_name name_of(const char (&text)[N])
{
    return {text, N - 1};
}

constexpr ntp_name ntp_mode_names[8] = {
    name_of("unspecified"), name_of("symmetric active"), name_of("symmetric passive"), name_of("Client"),
    name_of("Server"),      name_of("Broadcast"),        name_of("Control Message"),   name_of("Reserved"),
};

constexpr ntp_name ntp_leap_names[4] = {
    name_of(""),
    name_of("+1s"),
    name_of("-1s"),
    name_of("clock unsynchronized"),
};

ntp_name ntp_stratum_name(uint8_t stratum)
{
    if (stratum == 0)
        return name_of("unspecified");
    if (stratum == 1)
        return name_of("primary reference");
    if (stratum <= 15)
        return name_of("secondary reference");
    return name_of("reserved");
}

inline text_builder& append_name(text_builder& t, ntp_name name)
{
    return t.text(name.text, name.length);
}

// A message's text is composed in one piece. Whatever may find the capture
// cut (a fetch that unwinds, a take that prints the marker) first sends out
// what is composed, so the text keeps its order. The longest message text,
// a time message with its trailer, stays under 900 bytes.
using ntp_text = composed_text<1024>;

// The 16.16 fixed-point words of the root delay and dispersion.
text_builder append_ntp_short(text_builder t, const uint8_t* p)
{
    uint16_t integer = load_be_u16(p);
    uint16_t fraction = load_be_u16(p + 2);
    // "%d.%06d": both are below their widths' reach and never negative.
    auto micros = static_cast<uint32_t>(fraction / 65536.0 * 1000000.0);
    return t.decimal(integer).character('.').zero_padded(micros, 6);
}

// The time from the stamp at `first` to the one at `second`, or the second
// stamp itself when the first is zero.
text_builder append_ntp_delta(text_builder t, const uint8_t* first, const uint8_t* second)
{
    uint32_t s1 = load_be_u32(first);
    uint32_t f1 = load_be_u32(first + 4);
    uint32_t s2 = load_be_u32(second);
    uint32_t f2 = load_be_u32(second + 4);
    if (s1 == 0 && f1 == 0)
        return append_ntp_timestamp(t, s2, f2);
    char sign;
    uint32_t seconds;
    uint32_t fraction;
    if (s1 < s2) {
        sign = '+';
        seconds = s2 - s1;
        fraction = f2 - f1;
        if (f2 < f1)
            --seconds;
    } else if (s2 < s1) {
        sign = '-';
        seconds = s1 - s2;
        fraction = f1 - f2;
        if (f1 < f2)
            --seconds;
    } else {
        seconds = 0;
        if (f1 < f2) {
            sign = '+';
            fraction = f2 - f1;
        } else {
            sign = '-';
            fraction = f1 - f2;
        }
    }
    const uint32_t nanoseconds = ntp_fraction_nanoseconds(fraction);
    // "%s%u.%09u"
    return t.character(sign).decimal(seconds).character('.').zero_padded(nanoseconds, 9);
}

text_builder& append_poll_interval(text_builder& t, int exponent)
{
    if (exponent < -31 || exponent > 31)
        return t;
    if (exponent >= 0)
        return t.literal(" (").decimal(1u << exponent).literal("s)");
    return t.literal(" (1/").decimal(1u << -exponent).literal("s)");
}

// A message cut by the capture as well says so after the invalid marker.
void ntp_short_message(dissect_context* ctx, ntp_text* text, const uint8_t* p, uint32_t length)
{
    text->flush();
    print_invalid_marker(ctx);
    pdu_span message{p, length};
    (void)message.has_or_mark(ctx, length); // the marker is all a cut one adds
}

// false when the message ends with the identifier.
bool ntp_reference_id_print(dissect_context* ctx, ntp_text* text, const uint8_t* id, uint8_t stratum)
{
    switch (stratum) {
    case 0:
        text->t.literal("(unspec)");
        return true;
    case 1:
        text->flush();
        if (!print_packet_text_captured(ctx, id, 4)) {
            print_cut_or_invalid(ctx, id, 4);
            return false;
        }
        return true;
    case 62:
        text->flush();
        print_string(ctx, fetch_ipaddr_string(ctx, id));
        print_literal(ctx, " INFO_QUERY");
        return false;
    case 63:
        text->flush();
        print_string(ctx, fetch_ipaddr_string(ctx, id));
        print_literal(ctx, " INFO_REPLY");
        return false;
    default:
        text->t.literal("0x").hex(load_be_u32(id), 8);
        return true;
    }
}

// The key id, then the digest that fills the rest of the message.
void ntp_authentication_print(dissect_context* ctx, ntp_text* text, pdu_span trailer)
{
    // The trailer holds 4, 20 or 24 bytes: the key id is always declared.
    const uint32_t key_id = load_be_u32(trailer.take(ctx, 4, text));
    text->t.literal("\n\tKey id: ").decimal(key_id);
    if (trailer.left == 0)
        return;
    // At most 20 bytes: the lengths that carry a trailer end by 72.
    const uint32_t words = trailer.left / 4;
    const uint8_t* digest = trailer.take_or_mark(ctx, trailer.left, text);
    if (digest == nullptr)
        return;
    text_builder t = text->t;
    t.literal("\n\tAuthentication: ");
    for (uint32_t i = 0; i < words; ++i)
        t.hex(load_be_u32(digest + 4 * i), 8);
    text->t = t;
}

void ntp_time_print(dissect_context* ctx, ntp_text* text, const uint8_t* p, uint32_t length)
{
    if (length < ntp_time_header_length) {
        ntp_short_message(ctx, text, p, length);
        return;
    }
    // The header's fields are taken one by one, so a cut header prints what
    // it holds before the marker. The length covers the header: the first
    // three bytes are declared, and they unwind when not captured.
    pdu_span rest{p + 1, length - 1};
    uint8_t stratum = *rest.take(ctx, 1, text);
    text_builder t = text->t;
    append_name(t.literal(", Stratum ").decimal(stratum).literal(" ("), ntp_stratum_name(stratum));
    text->t = t.character(')');
    int poll = static_cast<int8_t>(*rest.take(ctx, 1, text));
    t = text->t;
    text->t = append_poll_interval(t.literal(", poll ").signed_decimal(poll), poll);
    int precision = static_cast<int8_t>(*rest.take(ctx, 1, text));
    text->t.literal(", precision ").signed_decimal(precision);

    const uint8_t* delay = rest.take_or_mark(ctx, 4, text);
    if (delay == nullptr)
        return;
    text->t = append_ntp_short(text->t.literal("\n\tRoot Delay: "), delay);
    const uint8_t* dispersion = rest.take_or_mark(ctx, 4, text);
    if (dispersion == nullptr)
        return;
    text->t = append_ntp_short(text->t.literal(", Root dispersion: "), dispersion);
    const uint8_t* id = rest.take_or_mark(ctx, 4, text);
    if (id == nullptr)
        return;
    text->t.literal(", Reference-ID: ");
    if (!ntp_reference_id_print(ctx, text, id, stratum))
        return;

    // All four labels are of one length.
    static constexpr char stamp_labels[][27] = {
        "\n\t  Reference Timestamp:  ",
        "\n\t  Originator Timestamp: ",
        "\n\t  Receive Timestamp:    ",
        "\n\t  Transmit Timestamp:   ",
    };
    for (const auto& label : stamp_labels) {
        const uint8_t* stamp = rest.take_or_mark(ctx, 8, text);
        if (stamp == nullptr)
            return;
        text->t = append_ntp_timestamp(text->t.literal(label), load_be_u32(stamp), load_be_u32(stamp + 4));
    }
    t = append_ntp_delta(text->t.literal("\n\t    Originator - Receive Timestamp:  "), p + 24, p + 32);
    text->t = append_ntp_delta(t.literal("\n\t    Originator - Transmit Timestamp: "), p + 24, p + 40);

    switch (length) {
    case 48:
        break;
    case 52:
    case 68:
    case 72:
        ntp_authentication_print(ctx, text, rest);
        break;
    default:
        t = text->t;
        text->t = t.literal("\n\t(").decimal(length - ntp_time_header_length).literal(" more bytes after the header)");
        break;
    }
}

// "%#hx"
text_builder& append_alternate_hex(text_builder& t, uint16_t value)
{
    if (value == 0)
        return t.character('0');
    return t.literal("0x").hex(value, 1);
}

void ntp_control_print(dissect_context* ctx, ntp_text* text, const uint8_t* p, uint32_t length)
{
    if (length < ntp_control_header_length) {
        ntp_short_message(ctx, text, p, length);
        return;
    }
    // The length covers the header, so its fields are declared.
    pdu_span header{p + 1, ntp_control_header_length - 1};
    uint8_t control = *header.take(ctx, 1, text);
    text_builder t = text->t;
    t.literal(", ");
    (control & 0x80) ? t.literal("Response, ") : t.literal("Request, ");
    (control & 0x40) ? t.literal("Error, ") : t.literal("OK, ");
    (control & 0x20) ? t.literal("More, ") : t.literal("Last, ");
    text->t = t.literal("OpCode=").decimal(control & 0x1fu).character('\n');
    const uint8_t* fields = header.take(ctx, 10, text);
    uint16_t sequence = load_be_u16(fields);
    uint16_t status = load_be_u16(fields + 2);
    uint16_t association = load_be_u16(fields + 4);
    uint16_t offset = load_be_u16(fields + 6);
    uint16_t count = load_be_u16(fields + 8);
    t = text->t;
    append_alternate_hex(t.literal("\tSequence=").decimal(sequence).literal(", Status="), status);
    t.literal(", Assoc.=").decimal(association).literal(", Offset=").decimal(offset);
    text->t = t.literal(", Count=").decimal(count);
    pdu_span data{p + ntp_control_header_length, length - ntp_control_header_length};
    if (!data.fits(count)) {
        ntp_short_message(ctx, text, p, length);
        return;
    }
    if (count == 0)
        return;
    if (data.has_or_mark(ctx, count, text))
        text->t.literal("\n\tTO-BE-DONE: data not interpreted");
}

} // namespace

void ntp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "ntp";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    if (!pdu.has(ctx, 1))
        return print_invalid_marker(ctx);
    uint8_t first = p[0];
    uint32_t mode = first & 7;
    ntp_text text{ctx};
    text_builder t = text.t;
    append_name(t.literal("NTPv").decimal((first >> 3) & 7u).literal(", "), ntp_mode_names[mode]);
    text.t = t.literal(", length ").decimal(length);
    if (ctx->options.verbose != 0) {
        uint32_t leap = first & 0xc0u;
        append_name(t.literal("\n\tLeap indicator: "), ntp_leap_names[leap >> 6]);
        text.t = t.literal(" (").decimal(leap).character(')');
        if (mode < ntp_mode_control)
            ntp_time_print(ctx, &text, p, length);
        else if (mode == ntp_mode_control)
            ntp_control_print(ctx, &text, p, length);
    }
    text.flush();
}
