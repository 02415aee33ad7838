// NTP: the time messages of modes 0 to 5 with their trailer, and the header
// of mode-6 control messages.
#include "dissect/core/dissect.h"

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
    name_of(""), name_of("+1s"), name_of("-1s"), name_of("clock unsynchronized"),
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

inline char* append_name(char* p, ntp_name name)
{
    return append_text(p, name.text, name.length);
}

// "%d"
inline char* append_signed(char* p, int value)
{
    if (value < 0)
        return append_decimal(append_char(p, '-'), 0u - static_cast<uint32_t>(value));
    return append_decimal(p, static_cast<uint32_t>(value));
}

void ntp_short_print(dissect_context* ctx, const uint8_t* p)
{
    uint16_t integer = fetch_be_u16(ctx, p);
    uint16_t fraction = fetch_be_u16(ctx, p + 2);
    // "%d.%06d": both are below their widths' reach and never negative.
    auto micros = static_cast<uint32_t>(fraction / 65536.0 * 1000000.0);
    char text[32]; // larger than needed: the compiler cannot bound the copies
    print_composed(ctx, text, append_zero_padded(append_char(append_decimal(text, integer), '.'), micros, 6));
}

void ntp_delta_print(dissect_context* ctx, const uint8_t* first, const uint8_t* second)
{
    uint32_t s1 = fetch_be_u32(ctx, first);
    uint32_t f1 = fetch_be_u32(ctx, first + 4);
    uint32_t s2 = fetch_be_u32(ctx, second);
    uint32_t f2 = fetch_be_u32(ctx, second + 4);
    if (s1 == 0 && f1 == 0) {
        ntp_timestamp_print(ctx, second);
        return;
    }
    const char* sign;
    uint32_t seconds;
    uint32_t fraction;
    if (s1 < s2) {
        sign = "+";
        seconds = s2 - s1;
        fraction = f2 - f1;
        if (f2 < f1)
            --seconds;
    } else if (s2 < s1) {
        sign = "-";
        seconds = s1 - s2;
        fraction = f1 - f2;
        if (f1 < f2)
            --seconds;
    } else {
        seconds = 0;
        if (f1 < f2) {
            sign = "+";
            fraction = f2 - f1;
        } else {
            sign = "-";
            fraction = f1 - f2;
        }
    }
    auto nanoseconds = static_cast<uint32_t>(fraction / 4294967296.0 * 1000000000.0);
    // "%s%u.%09u"
    char text[32];
    char* t = append_decimal(append_string(text, sign), seconds);
    print_composed(ctx, text, append_zero_padded(append_char(t, '.'), nanoseconds, 9));
}

char* append_poll_interval(char* p, int exponent)
{
    if (exponent < -31 || exponent > 31)
        return p;
    if (exponent >= 0)
        return append_literal(append_decimal(append_literal(p, " ("), 1u << exponent), "s)");
    return append_literal(append_decimal(append_literal(p, " (1/"), 1u << -exponent), "s)");
}

// A message cut by the capture as well says so after the invalid marker.
void ntp_short_message(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    print_invalid_marker(ctx);
    pdu_span message{p, length};
    message.has_or_mark(ctx, length);
}

// false when the message ends with the identifier.
bool ntp_reference_id_print(dissect_context* ctx, const uint8_t* id, uint8_t stratum)
{
    switch (stratum) {
    case 0:
        print_literal(ctx, "(unspec)");
        return true;
    case 1:
        if (print_packet_text_until(ctx, id, 4, ctx->snapshot_end)) {
            print_truncation_marker(ctx);
            return false;
        }
        return true;
    case 62:
        print_string(ctx, fetch_ipaddr_string(ctx, id));
        print_literal(ctx, " INFO_QUERY");
        return false;
    case 63:
        print_string(ctx, fetch_ipaddr_string(ctx, id));
        print_literal(ctx, " INFO_REPLY");
        return false;
    default: {
        char text[24];
        print_composed(ctx, text, append_hex_digits(append_literal(text, "0x"), fetch_be_u32(ctx, id), 8));
        return true;
    }
    }
}

// The key id, then the digest that fills the rest of the message.
void ntp_authentication_print(dissect_context* ctx, pdu_span trailer)
{
    uint32_t key_id = 0;
    trailer.read_be_u32(ctx, &key_id);
    char text[32];
    print_composed(ctx, text, append_decimal(append_literal(text, "\n\tKey id: "), key_id));
    if (trailer.left == 0)
        return;
    const uint32_t words = trailer.left / 4;
    const uint8_t* digest = trailer.take_or_mark(ctx, trailer.left);
    if (digest == nullptr)
        return;
    print_literal(ctx, "\n\tAuthentication: ");
    for (uint32_t i = 0; i < words; ++i)
        print_composed(ctx, text, append_hex_digits(text, load_be_u32(digest + 4 * i), 8));
}

void ntp_time_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    if (length < ntp_time_header_length) {
        ntp_short_message(ctx, p, length);
        return;
    }
    // Each field is fetched after what comes before it is printed, so a cut
    // header prints what it holds before the marker.
    char text[96];
    uint8_t stratum = fetch_u8(ctx, p + 1);
    char* t = append_decimal(append_literal(text, ", Stratum "), stratum);
    print_composed(ctx, text, append_char(append_name(append_literal(t, " ("), ntp_stratum_name(stratum)), ')'));
    int poll = fetch_s8(ctx, p + 2);
    print_composed(ctx, text, append_poll_interval(append_signed(append_literal(text, ", poll "), poll), poll));
    int precision = fetch_s8(ctx, p + 3);
    print_composed(ctx, text, append_signed(append_literal(text, ", precision "), precision));

    // The header's fields are tested one by one, so a cut header prints
    // what it holds before the marker.
    pdu_span rest{p + 4, length - 4};
    const uint8_t* delay = rest.take_or_mark(ctx, 4);
    if (delay == nullptr)
        return;
    print_literal(ctx, "\n\tRoot Delay: ");
    ntp_short_print(ctx, delay);
    const uint8_t* dispersion = rest.take_or_mark(ctx, 4);
    if (dispersion == nullptr)
        return;
    print_literal(ctx, ", Root dispersion: ");
    ntp_short_print(ctx, dispersion);
    const uint8_t* id = rest.take_or_mark(ctx, 4);
    if (id == nullptr)
        return;
    print_literal(ctx, ", Reference-ID: ");
    if (!ntp_reference_id_print(ctx, id, stratum))
        return;

    static constexpr const char* stamp_labels[] = {
        "\n\t  Reference Timestamp:  ",
        "\n\t  Originator Timestamp: ",
        "\n\t  Receive Timestamp:    ",
        "\n\t  Transmit Timestamp:   ",
    };
    for (const char* label : stamp_labels) {
        const uint8_t* stamp = rest.take_or_mark(ctx, 8);
        if (stamp == nullptr)
            return;
        print_string(ctx, label);
        ntp_timestamp_print(ctx, stamp);
    }
    print_literal(ctx, "\n\t    Originator - Receive Timestamp:  ");
    ntp_delta_print(ctx, p + 24, p + 32);
    print_literal(ctx, "\n\t    Originator - Transmit Timestamp: ");
    ntp_delta_print(ctx, p + 24, p + 40);

    switch (length) {
    case 48:
        break;
    case 52:
    case 68:
    case 72:
        ntp_authentication_print(ctx, rest);
        break;
    default: {
        char* t = append_decimal(append_literal(text, "\n\t("), length - ntp_time_header_length);
        print_composed(ctx, text, append_literal(t, " more bytes after the header)"));
        break;
    }
    }
}

void ntp_control_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    if (length < ntp_control_header_length) {
        ntp_short_message(ctx, p, length);
        return;
    }
    uint8_t control = fetch_u8(ctx, p + 1);
    ctx->print(ctx, ", %s, %s, %s, OpCode=%u\n", (control & 0x80) ? "Response" : "Request",
               (control & 0x40) ? "Error" : "OK", (control & 0x20) ? "More" : "Last", control & 0x1fu);
    uint16_t sequence = fetch_be_u16(ctx, p + 2);
    uint16_t status = fetch_be_u16(ctx, p + 4);
    uint16_t association = fetch_be_u16(ctx, p + 6);
    uint16_t offset = fetch_be_u16(ctx, p + 8);
    uint16_t count = fetch_be_u16(ctx, p + 10);
    ctx->print(ctx, "\tSequence=%hu, Status=%#hx, Assoc.=%hu, Offset=%hu, Count=%hu", sequence, status, association,
               offset, count);
    pdu_span data{p + ntp_control_header_length, length - ntp_control_header_length};
    if (!data.fits(count)) {
        ntp_short_message(ctx, p, length);
        return;
    }
    if (count == 0)
        return;
    if (data.has_or_mark(ctx, count))
        print_literal(ctx, "\n\tTO-BE-DONE: data not interpreted");
}

} // namespace

void ntp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "ntp";
    uint8_t first = fetch_u8(ctx, p);
    uint32_t mode = first & 7;
    char text[96];
    char* t = append_decimal(append_literal(text, "NTPv"), (first >> 3) & 7u);
    t = append_decimal(append_literal(append_name(append_literal(t, ", "), ntp_mode_names[mode]), ", length "), length);
    if (ctx->options.verbose == 0) {
        print_composed(ctx, text, t);
        return;
    }
    uint32_t leap = first & 0xc0u;
    t = append_name(append_literal(t, "\n\tLeap indicator: "), ntp_leap_names[leap >> 6]);
    print_composed(ctx, text, append_char(append_decimal(append_literal(t, " ("), leap), ')'));
    if (mode < ntp_mode_control)
        ntp_time_print(ctx, p, length);
    else if (mode == ntp_mode_control)
        ntp_control_print(ctx, p, length);
}
