// NTP: the time messages of modes 0 to 5 with their trailer, and the header
// of mode-6 control messages.
#include "dissect/core/dissect.h"

namespace
{

constexpr uint32_t ntp_time_header_length = 48;
constexpr uint32_t ntp_control_header_length = 12;

constexpr uint32_t ntp_mode_control = 6;

constexpr value_name ntp_mode_names[] = {
    {0, "unspecified"}, {1, "symmetric active"}, {2, "symmetric passive"}, {3, "Client"},
    {4, "Server"},      {5, "Broadcast"},        {6, "Control Message"},   {7, "Reserved"},
    {0, nullptr},
};

constexpr value_name ntp_leap_names[] = {
    {0x00, ""}, {0x40, "+1s"}, {0x80, "-1s"}, {0xc0, "clock unsynchronized"}, {0, nullptr},
};

constexpr value_name ntp_stratum_names[] = {
    {0, "unspecified"}, {1, "primary reference"}, {0, nullptr},
};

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

void ntp_poll_interval_print(dissect_context* ctx, int exponent)
{
    if (exponent < -31 || exponent > 31)
        return;
    if (exponent >= 0)
        ctx->print(ctx, " (%us)", 1u << exponent);
    else
        ctx->print(ctx, " (1/%us)", 1u << -exponent);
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
        ctx->print(ctx, "%s INFO_QUERY", fetch_ipaddr_string(ctx, id));
        return false;
    case 63:
        ctx->print(ctx, "%s INFO_REPLY", fetch_ipaddr_string(ctx, id));
        return false;
    default:
        ctx->print(ctx, "0x%08x", fetch_be_u32(ctx, id));
        return true;
    }
}

// The key id, then the digest that fills the rest of the message.
void ntp_authentication_print(dissect_context* ctx, pdu_span trailer)
{
    uint32_t key_id = 0;
    trailer.read_be_u32(ctx, &key_id);
    ctx->print(ctx, "\n\tKey id: %u", key_id);
    if (trailer.left == 0)
        return;
    const uint32_t words = trailer.left / 4;
    const uint8_t* digest = trailer.take_or_mark(ctx, trailer.left);
    if (digest == nullptr)
        return;
    print_literal(ctx, "\n\tAuthentication: ");
    for (uint32_t i = 0; i < words; ++i)
        ctx->print(ctx, "%08x", load_be_u32(digest + 4 * i));
}

void ntp_time_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    if (length < ntp_time_header_length) {
        ntp_short_message(ctx, p, length);
        return;
    }
    uint8_t stratum = fetch_u8(ctx, p + 1);
    const char* stratum_default = (stratum >= 2 && stratum <= 15) ? "secondary reference" : "reserved";
    ctx->print(ctx, ", Stratum %u (%s)", stratum, value_name_string(ntp_stratum_names, stratum_default, stratum));
    int poll = fetch_s8(ctx, p + 2);
    ctx->print(ctx, ", poll %d", poll);
    ntp_poll_interval_print(ctx, poll);
    ctx->print(ctx, ", precision %d", static_cast<int>(fetch_s8(ctx, p + 3)));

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
    default:
        ctx->print(ctx, "\n\t(%u more bytes after the header)", length - ntp_time_header_length);
        break;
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
    ctx->print(ctx, "NTPv%u", (first >> 3) & 7u);
    const char* mode_name = value_name_string(ntp_mode_names, "Unknown mode", mode);
    if (ctx->options.verbose == 0) {
        ctx->print(ctx, ", %s, length %u", mode_name, length);
        return;
    }
    ctx->print(ctx, ", %s, length %u\n", mode_name, length);
    uint32_t leap = first & 0xc0u;
    ctx->print(ctx, "\tLeap indicator: %s (%u)", value_name_string(ntp_leap_names, "Unknown", leap), leap);
    if (mode < ntp_mode_control)
        ntp_time_print(ctx, p, length);
    else if (mode == ntp_mode_control)
        ntp_control_print(ctx, p, length);
}
