// ZMTP/1.0 framing, over TCP and in PGM datagrams: frame lengths and flags,
// bodies dumped on request.
#include "dissect/app/zmtp.h"
#include "dissect/core/dumps.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cinttypes>

namespace
{

constexpr value_name zmtp1_flag_names[] = {
    {0x01, "MORE"}, {0x02, "R1"}, {0x04, "R2"}, {0x08, "R3"}, {0x10, "R4"},
    {0x20, "R5"},   {0x40, "R6"}, {0x80, "R7"}, {0, nullptr},
};

// Body bytes dumped under a single -v.
constexpr uint64_t zmtp1_dump_limit = 128;

// The frame that opens `frames`, which moves past it; unwinds unless it is
// captured whole. One that runs past the end of the data is malformed in a
// PGM datagram, whose data length declares the end, and cut in a TCP
// segment, the rest lying in the next one.
void zmtp1_print_frame(dissect_context* ctx, pdu_span& frames)
{
    ctx->print(ctx, "\n\t");
    const uint8_t* p = frames.p; // its first byte is captured
    uint64_t length;
    uint32_t field;
    if (p[0] == 0xff) {
        ctx->print(ctx, " frame flags+body (64-bit) length");
        frames.require(ctx, 9);
        length = load_be_u64(p + 1);
        ctx->print(ctx, " %" PRIu64, length);
        field = 9;
    } else {
        length = p[0];
        ctx->print(ctx, " frame flags+body  (8-bit) length %" PRIu64, length);
        field = 1;
    }
    if (length == 0) {
        (void)frames.skip(field); // the length field was read
        return;
    }

    frames.require(ctx, uint64_t{field} + 1);
    const uint8_t* flags_byte = p + field;
    const uint8_t flags = *flags_byte;
    // Counts, never positions: a 64-bit length reaches far past any buffer.
    const uint64_t captured = frames.captured(ctx) - field;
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
    pdu_span body = frames;
    (void)body.skip(field); // read above
    body.require(ctx, length);
    (void)frames.skip(field + length); // asked just above
}

// The frames to the end of the data; a capture that ends first, between two
// frames too, is shown.
void zmtp1_frames_print(dissect_context* ctx, pdu_span frames)
{
    while (frames.left != 0) {
        if (!frames.has_or_mark(ctx, 1))
            return;
        zmtp1_print_frame(ctx, frames);
    }
}

[[noreturn]] void zmtp1_exceeds_datagram(dissect_context* ctx)
{
    ctx->print(ctx, " (exceeds datagram declared length)");
    malformed_unwind(ctx);
}

// The tail of an earlier message that leads a datagram; answers the frames
// that follow it.
pdu_span zmtp1_print_intermediate_part(dissect_context* ctx, pdu_span datagram)
{
    // An offset field past the data length is not read: the text for a
    // length it exceeds stands in its place.
    pdu_span part = datagram;
    uint16_t offset_field;
    if (!part.read_be_u16(ctx, &offset_field))
        zmtp1_exceeds_datagram(ctx);
    ctx->print(ctx, "\n\t frame offset 0x%04x", offset_field);
    uint32_t offset = offset_field;
    if (offset == 0xffff)
        offset = part.left;
    else if (!part.fits(offset))
        zmtp1_exceeds_datagram(ctx);
    if (offset == 0)
        return part;

    ctx->print(ctx, "\n\t frame intermediate part, %u bytes", offset);
    const uint32_t captured = part.captured(ctx);
    if (captured < offset)
        ctx->print(ctx, " (%u captured)", captured);
    if (ctx->options.verbose) {
        uint32_t n = offset < captured ? offset : captured;
        if (ctx->options.verbose == 1 && n > zmtp1_dump_limit)
            n = zmtp1_dump_limit;
        if (n > 1) {
            ctx->print(ctx, ", first %u byte(s):", n);
            print_hex_ascii_dump(ctx, "\n\t ", part.p, n);
        }
    }
    (void)part.skip(offset); // held to the datagram above
    return part;
}

} // namespace

void zmtp1_print(dissect_context* ctx, pdu_span segment)
{
    ctx->protocol_name = "zmtp1";
    ctx->print(ctx, ": ZMTP/1.0");
    zmtp1_frames_print(ctx, segment);
}

void zmtp1_datagram_print(dissect_context* ctx, pdu_span tsdu)
{
    ctx->protocol_name = "zmtp1";
    zmtp1_frames_print(ctx, zmtp1_print_intermediate_part(ctx, tsdu));
}
