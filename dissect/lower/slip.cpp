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

// The TCP payload length of the packet; the two headers must be there.
// Headers that claim more than the packet holds leave no payload rather
// than a wrapped count.
uint32_t tcp_payload_length(dissect_context* ctx, pdu_span ip)
{
    const uint32_t ip_words = ip.at(ctx, 0, 20)[0] & 0x0fu;
    const uint32_t tcp_words = ip.at(ctx, 4 * ip_words, 20)[12] >> 4;
    const uint32_t headers = 4 * (ip_words + tcp_words);
    return ip.left > headers ? ip.left - headers : 0;
}

// The compressed header has no length of its own but must fit the 15 bytes
// the pseudo-header keeps for it: a field past them is malformed.
uint8_t vj_read_u8(dissect_context* ctx, pdu_span* header)
{
    uint8_t value;
    if (!header->read_u8(ctx, &value))
        malformed_unwind(ctx);
    return value;
}

uint16_t vj_read_u16(dissect_context* ctx, pdu_span* header)
{
    uint16_t value;
    if (!header->read_be_u16(ctx, &value))
        malformed_unwind(ctx);
    return value;
}

void vj_delta_print(dissect_context* ctx, const char* label, pdu_span* header)
{
    uint32_t value = vj_read_u8(ctx, header);
    if (value == 0)
        value = vj_read_u16(ctx, header);
    ctx->print(ctx, " %s%u", label, value);
}

// Like any delta, but the 16-bit form is signed: a window may shrink.
void vj_window_delta_print(dissect_context* ctx, pdu_span* header)
{
    int32_t value = vj_read_u8(ctx, header);
    if (value == 0)
        value = static_cast<int16_t>(vj_read_u16(ctx, header));
    ctx->print(ctx, value < 0 ? " W%d" : " W+%d", value);
}

void vj_compressed_print(dissect_context* ctx, pdu_span header, pdu_span ip, uint32_t direction)
{
    const uint32_t header_length = header.left;
    const uint8_t changes = vj_read_u8(ctx, &header);
    if (changes & vj_connection_present) {
        vj_last_connection = vj_read_u8(ctx, &header);
        ctx->print(ctx, "ctcp %u", vj_last_connection);
    } else {
        ctx->print(ctx, "ctcp *");
    }
    // The TCP checksum.
    if (!header.skip(2))
        malformed_unwind(ctx);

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
            vj_delta_print(ctx, "U=", &header);
        if (changes & vj_window_delta)
            vj_window_delta_print(ctx, &header);
        if (changes & vj_ack_delta)
            vj_delta_print(ctx, "A+", &header);
        if (changes & vj_sequence_delta)
            vj_delta_print(ctx, "S+", &header);
        break;
    }
    if (changes & vj_ip_id_delta)
        vj_delta_print(ctx, "I+", &header);

    last_length = tcp_payload_length(ctx, ip);
    ctx->print(ctx, " %u (%ld)", last_length, static_cast<long>(header_length - header.left));
}

// `header` is the 16 bytes of the pseudo-header, all captured.
void slip_header_print(dissect_context* ctx, const uint8_t* header, pdu_span ip)
{
    const uint8_t direction = header[0];
    const bool bogus_direction = direction > 1;
    if (direction == 0)
        ctx->print(ctx, "I ");
    else if (direction == 1)
        ctx->print(ctx, "O ");
    else
        ctx->print(ctx, "Invalid direction %d ", direction);

    const uint8_t first = header[1];
    switch (first & 0xf0) {
    case 0x40:
        ctx->print(ctx, "ip %u: ", ip.left + slip_header_length);
        break;
    case 0x70: {
        // The connection number travels in the IP protocol field.
        const uint8_t connection = header[1 + 9];
        vj_last_connection = connection;
        ctx->print(ctx, "utcp %u: ", connection);
        if (!bogus_direction)
            vj_last_length[direction][connection] = tcp_payload_length(ctx, ip);
        break;
    }
    default:
        if (bogus_direction)
            break;
        if (first & 0x80) {
            vj_compressed_print(ctx, {header + 1, slip_header_length - 1}, ip, direction);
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
        slip_header_print(ctx, bytes, frame);

    const uint32_t version = frame.at(ctx, 0, 1)[0] >> 4;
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
