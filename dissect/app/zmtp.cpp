// ZMTP/1.0 framing, over TCP and in PGM datagrams: frame lengths and flags,
// bodies dumped on request.
#include <algorithm>
#include <cinttypes>

#include "dissect/app/zmtp.h"
#include "dissect/core/dissect.h"

namespace
{

constexpr value_name zmtp1_flag_names[] = {
    {0x01, "MORE"}, {0x02, "R1"}, {0x04, "R2"}, {0x08, "R3"}, {0x10, "R4"},
    {0x20, "R5"},   {0x40, "R6"}, {0x80, "R7"}, {0, nullptr},
};

// Body bytes dumped under a single -v.
constexpr uint64_t zmtp1_dump_limit = 128;

// One frame at p, `available` bytes of it within both the data and the
// capture. Answers the frame's whole size; unwinds unless it is captured.
uint64_t zmtp1_print_frame(dissect_context* ctx, const uint8_t* p, uint64_t available)
{
    ctx->print(ctx, "\n\t");
    uint64_t length;
    uint32_t field;
    if (fetch_u8(ctx, p) == 0xff) {
        ctx->print(ctx, " frame flags+body (64-bit) length");
        length = fetch_be_u64(ctx, p + 1);
        ctx->print(ctx, " %" PRIu64, length);
        field = 9;
    } else {
        length = p[0];
        ctx->print(ctx, " frame flags+body  (8-bit) length %" PRIu64, length);
        field = 1;
    }
    if (length == 0)
        return field;

    const uint8_t* flags_byte = p + field;
    uint8_t flags = fetch_u8(ctx, flags_byte);
    // Counts, never positions: a 64-bit length reaches far past any buffer.
    uint64_t captured = available > field ? available - field : 0;
    if (captured < length)
        ctx->print(ctx, " (%" PRIu64 " captured)", captured);
    ctx->print(ctx, ", flags 0x%02x", flags);

    if (ctx->options.verbose) {
        ctx->print(ctx, " (%s)", flag_names_string(zmtp1_flag_names, "none", flags));
        uint64_t n = length < captured ? length : captured;
        if (ctx->options.verbose == 1 && n > zmtp1_dump_limit + 1)
            n = zmtp1_dump_limit + 1;
        if (n > 1) {
            ctx->print(ctx, ", first %" PRIu64 " byte(s) of body:", n - 1);
            print_hex_ascii_dump(ctx, "\n\t ", flags_byte + 1, static_cast<uint32_t>(n - 1));
        }
    }
    field_require(ctx, flags_byte, length);
    return field + length;
}

// The frames from `offset` on, up to the smaller of the data length and the
// capture.
void zmtp1_frames_print(dissect_context* ctx, const uint8_t* data, uint32_t length, uint64_t offset)
{
    pdu_span frames{data, std::min(length, bytes_available_after(ctx, data))};
    if (!frames.skip(offset))
        return;
    // A frame reaching past the end ends the walk.
    while (frames.left > 0 && frames.skip(zmtp1_print_frame(ctx, frames.p, frames.left))) {
    }
}

// The tail of an earlier message that leads a datagram; answers where the
// frames begin, counted from the datagram start.
uint64_t zmtp1_print_intermediate_part(dissect_context* ctx, const uint8_t* data, uint32_t length)
{
    uint32_t offset = fetch_be_u16(ctx, data);
    ctx->print(ctx, "\n\t frame offset 0x%04x", offset);
    const uint8_t* part = data + 2;
    uint32_t captured = bytes_available_after(ctx, part);

    if (offset == 0xffff && length >= 2) {
        offset = length - 2;
    } else if (length < 2 || length - 2 < offset) {
        ctx->print(ctx, " (exceeds datagram declared length)");
        malformed_unwind(ctx);
    }
    if (offset == 0)
        return 2;

    ctx->print(ctx, "\n\t frame intermediate part, %u bytes", offset);
    if (captured < offset)
        ctx->print(ctx, " (%u captured)", captured);
    if (ctx->options.verbose) {
        uint32_t n = offset < captured ? offset : captured;
        if (ctx->options.verbose == 1 && n > zmtp1_dump_limit)
            n = zmtp1_dump_limit;
        if (n > 1) {
            ctx->print(ctx, ", first %u byte(s):", n);
            print_hex_ascii_dump(ctx, "\n\t ", part, n);
        }
    }
    return uint64_t{2} + offset;
}

} // namespace

void zmtp1_print(dissect_context* ctx, pdu_span segment)
{
    ctx->protocol_name = "zmtp1";
    ctx->print(ctx, ": ZMTP/1.0");
    zmtp1_frames_print(ctx, segment.p, segment.left, 0);
}

void zmtp1_datagram_print(dissect_context* ctx, pdu_span tsdu)
{
    ctx->protocol_name = "zmtp1";
    uint64_t first = zmtp1_print_intermediate_part(ctx, tsdu.p, tsdu.left);
    zmtp1_frames_print(ctx, tsdu.p, tsdu.left, first);
}
