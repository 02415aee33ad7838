// Carriers of IEEE 802.15.4 frames: the TAP pseudo-header and ZEP over UDP.
#include "dissect/lower/zep.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/timestamps.h"
#include "dissect/core/value_names.h"
#include "dissect/lower/ieee802_15_4_internal.h"

#include <ctime>

namespace
{

// Version 2's type byte, read before the length is looked at.
bool is_ack(dissect_context* ctx, const pdu_span& message)
{
    message.require(ctx, 4);
    return message.p[3] == 2;
}

void short_message(dissect_context* ctx, uint32_t length, uint32_t needed)
{
    ctx->print(ctx, " [%s %u %s %u]", "len", length, "<", needed);
    print_invalid_marker(ctx);
}

// A TAP header longer than its frame is malformed.
constexpr span_stop tap_stop{.short_text = " (invalid)"};

void crc_or_lqi_print(dissect_context* ctx, uint8_t mode, uint8_t lqi)
{
    if (mode != 0)
        ctx->print(ctx, "CRC, ");
    else
        ctx->print(ctx, "LQI %u, ", lqi);
}

} // namespace

void zep_timestamp_print(dissect_context* ctx, const uint8_t* p)
{
    const uint32_t seconds = load_be_u32(p);
    const uint32_t fraction = load_be_u32(p + 4);
    const float part = static_cast<float>(fraction) / 4294967296.0f;
    const auto nanoseconds = static_cast<int>(static_cast<double>(part) * 1000000000.0);
    ctx->print(ctx, "%u.%09d", seconds, nanoseconds);
    if (seconds != 0) {
        // Seconds since 1900 to seconds since 1970, modulo 2^32.
        const time_t unix_seconds = seconds + 2085978496u;
        struct tm tm_buffer;
        const struct tm* tm = localtime_r(&unix_seconds, &tm_buffer);
        char buffer[128];
        ctx->print(ctx, " (%s)", nd_format_time(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", tm));
    }
}

void zep_print(dissect_context* ctx, pdu_span pdu)
{
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    ctx->protocol_name = "zep";
    print_protocol_name_upper(ctx);
    // Each field is read where it prints, the preamble before the length is
    // looked at.
    pdu.require(ctx, 2);
    const uint8_t first = p[0];
    const uint8_t second = p[1];
    if (first != 0x45 || second != 0x58) {
        ctx->print(ctx, " [Preamble Code: ");
        print_escaped_char(ctx, first);
        print_escaped_char(ctx, second);
        ctx->print(ctx, "]");
        print_invalid_marker(ctx);
        return;
    }
    pdu.require(ctx, 3);
    const uint8_t version = p[2];
    ctx->print(ctx, "v%u ", version);

    uint32_t header_length;
    uint32_t frame_length;
    if (version == 1) {
        if (length < 16) {
            short_message(ctx, length, 16);
            return;
        }
        pdu.require(ctx, 6);
        ctx->print(ctx, "Channel ID %u, Device ID 0x%04x, ", p[3], load_be_u16(p + 4));
        pdu.require(ctx, 8);
        crc_or_lqi_print(ctx, p[6], p[7]);
        pdu.require(ctx, 16);
        frame_length = p[15];
        ctx->print(ctx, "inner len = %u", frame_length);
        header_length = 16;
    } else if (is_ack(ctx, pdu)) {
        if (length < 8) {
            short_message(ctx, length, 8);
            return;
        }
        pdu.require(ctx, 8);
        ctx->print(ctx, "ACK, seq# = %u", load_be_u32(p + 4));
        frame_length = 0;
        header_length = 8;
    } else {
        if (length < 32) {
            short_message(ctx, length, 32);
            return;
        }
        pdu.require(ctx, 7);
        ctx->print(ctx, "Type %u, Channel ID %u, Device ID 0x%04x, ", p[3], p[4], load_be_u16(p + 5));
        pdu.require(ctx, 9);
        crc_or_lqi_print(ctx, p[7], p[8]);
        pdu.require(ctx, 17);
        zep_timestamp_print(ctx, p + 9);
        pdu.require(ctx, 32);
        frame_length = p[31];
        ctx->print(ctx, ", seq# = %u, inner len = %u", load_be_u32(p + 17), frame_length);
        header_length = 32;
    }

    // What follows the header, the inner frame included, is dumped unless
    // the inner frame's printer took it.
    pdu_span rest = pdu;
    (void)rest.skip(header_length); // the length was held to the header above
    // An inner frame running past the message is not read from what follows.
    if (!rest.fits(frame_length)) {
        print_invalid_marker(ctx);
    } else if (frame_length != 0) {
        ctx->print(ctx, "\n\t");
        // The inner frame's length ends what it may read.
        const pdu_span inner{rest.p, frame_length};
        if (print_narrowed(ctx, inner.p, inner.left, [&] { return ieee802_15_4_print(ctx, inner); }) != 0)
            (void)rest.take(ctx, rest.left); // all captured, and nothing left to dump
    }
    // Never ask for more than was captured.
    if (ctx->suppress_default_print == 0)
        ctx->default_print(ctx, rest.p, rest.captured(ctx));
}

uint32_t ieee802_15_4_tap_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "802.15.4_tap";
    const uint8_t* bytes = frame.p;
    if (!frame.has_or_mark(ctx, 4, tap_stop))
        return frame.captured(ctx);
    const uint8_t version = bytes[0];
    const uint16_t header_length = load_le_u16(bytes + 2);
    if (version != 0 || header_length < 4) {
        print_invalid_marker(ctx);
        return 0;
    }
    if (frame.take_or_mark(ctx, header_length, tap_stop) == nullptr)
        return frame.captured(ctx);
    // As on the 802.15.4 link, the frame ends where the capture does.
    return header_length + ieee802_15_4_print(ctx, {frame.p, frame.captured(ctx)});
}
