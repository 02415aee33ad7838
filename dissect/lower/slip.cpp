// SLIP captures: a 16-byte pseudo-header with the direction and the
// link-level header as sent, which may be a Van Jacobson compressed TCP/IP
// header (RFC 1144), then the IP packet.
#include "dissect/lower/slip.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/span.h"

namespace
{

constexpr uint32_t slip_header_length = 16;

constexpr uint8_t vj_connection_present = 0x40;
constexpr uint8_t vj_ip_id_delta = 0x20;
constexpr uint8_t vj_sequence_delta = 0x08;
constexpr uint8_t vj_ack_delta = 0x04;
constexpr uint8_t vj_window_delta = 0x02;
constexpr uint8_t vj_urgent = 0x01;
constexpr uint8_t vj_special_mask = 0x0f;
constexpr uint8_t vj_special_interactive = 0x0b;
constexpr uint8_t vj_special_data = 0x0f;

// Kept across packets so the special cases can show the length they imply.
uint32_t vj_last_connection = 255;
uint32_t vj_last_length[2][256];

// The TCP payload length of the packet; the two headers must be captured.
// Headers that claim more than the packet holds leave no payload rather
// than a wrapped count.
uint32_t tcp_payload_length(dissect_context* ctx, const uint8_t* ip, uint32_t length)
{
    field_require(ctx, ip, 20);
    const uint32_t ip_words = fetch_u8(ctx, ip) & 0x0fu;
    const uint8_t* tcp = ip + 4 * ip_words;
    field_require(ctx, tcp, 20);
    const uint32_t tcp_words = fetch_u8(ctx, tcp + 12) >> 4;
    const uint32_t headers = 4 * (ip_words + tcp_words);
    return length > headers ? length - headers : 0;
}

const uint8_t* vj_delta_print(dissect_context* ctx, const char* label, const uint8_t* cursor)
{
    uint32_t value = fetch_u8(ctx, cursor);
    if (value == 0) {
        value = fetch_be_u16(ctx, cursor + 1);
        cursor += 3;
    } else {
        cursor += 1;
    }
    ctx->print(ctx, " %s%u", label, value);
    return cursor;
}

// Like any delta, but the 16-bit form is signed: a window may shrink.
const uint8_t* vj_window_delta_print(dissect_context* ctx, const uint8_t* cursor)
{
    int32_t value = fetch_u8(ctx, cursor);
    if (value == 0) {
        value = fetch_be_s16(ctx, cursor + 1);
        cursor += 3;
    } else {
        cursor += 1;
    }
    ctx->print(ctx, value < 0 ? " W%d" : " W+%d", value);
    return cursor;
}

void vj_compressed_print(dissect_context* ctx, const uint8_t* header, const uint8_t* ip, uint32_t length,
                         uint32_t direction)
{
    const uint8_t changes = fetch_u8(ctx, header);
    // The compressed header declares no length: its fields end where the
    // change bits say, each fetched against the capture.
    const uint8_t* cursor = header + 1;
    if (changes & vj_connection_present) {
        vj_last_connection = fetch_u8(ctx, cursor);
        ++cursor;
        ctx->print(ctx, "ctcp %u", vj_last_connection);
    } else {
        ctx->print(ctx, "ctcp *");
    }
    cursor += 2; // the TCP checksum

    uint32_t& last_length = vj_last_length[direction][vj_last_connection];
    switch (changes & vj_special_mask) {
    case vj_special_interactive:
        ctx->print(ctx, " *SA+%u", last_length);
        break;
    case vj_special_data:
        ctx->print(ctx, " *S+%u", last_length);
        break;
    default:
        if (changes & vj_urgent)
            cursor = vj_delta_print(ctx, "U=", cursor);
        if (changes & vj_window_delta)
            cursor = vj_window_delta_print(ctx, cursor);
        if (changes & vj_ack_delta)
            cursor = vj_delta_print(ctx, "A+", cursor);
        if (changes & vj_sequence_delta)
            cursor = vj_delta_print(ctx, "S+", cursor);
        break;
    }
    if (changes & vj_ip_id_delta)
        cursor = vj_delta_print(ctx, "I+", cursor);

    last_length = tcp_payload_length(ctx, ip, length);
    ctx->print(ctx, " %u (%ld)", last_length, static_cast<long>(cursor - header));
}

void slip_header_print(dissect_context* ctx, const uint8_t* header, const uint8_t* ip, uint32_t length)
{
    const uint8_t direction = fetch_u8(ctx, header);
    const bool bogus_direction = direction > 1;
    if (direction == 0)
        ctx->print(ctx, "I ");
    else if (direction == 1)
        ctx->print(ctx, "O ");
    else
        ctx->print(ctx, "Invalid direction %d ", direction);

    const uint8_t first = fetch_u8(ctx, header + 1);
    switch (first & 0xf0) {
    case 0x40:
        ctx->print(ctx, "ip %u: ", length + slip_header_length);
        break;
    case 0x70: {
        // The connection number travels in the IP protocol field.
        const uint8_t connection = fetch_u8(ctx, header + 1 + 9);
        vj_last_connection = connection;
        ctx->print(ctx, "utcp %u: ", connection);
        if (!bogus_direction)
            vj_last_length[direction][connection] = tcp_payload_length(ctx, ip, length);
        break;
    }
    default:
        if (bogus_direction)
            break;
        if (first & 0x80) {
            vj_compressed_print(ctx, header + 1, ip, length, direction);
            ctx->print(ctx, ": ");
        } else {
            ctx->print(ctx, "slip-%u!: ", first);
        }
        break;
    }
}

} // namespace

uint32_t slip_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "slip";
    // A frame shorter than the header is malformed.
    const uint8_t* bytes = frame.take(ctx, slip_header_length);
    if (bytes == nullptr)
        malformed_unwind(ctx);
    if (ctx->options.print_link_header)
        slip_header_print(ctx, bytes, frame.p, frame.left);

    const uint32_t version = fetch_u8(ctx, frame.p) >> 4;
    switch (version) {
    case 4:
        ip_print(ctx, frame);
        break;
    case 6:
        ip6_print(ctx, frame);
        break;
    default:
        ctx->print(ctx, "ip v%u", version);
        break;
    }
    return slip_header_length;
}

uint32_t slip_bsdos_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "slip_bsdos";
    if (frame.take(ctx, slip_header_length) == nullptr)
        malformed_unwind(ctx);
    ip_print(ctx, frame);
    return slip_header_length;
}
