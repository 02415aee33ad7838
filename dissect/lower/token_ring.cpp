// IEEE 802.5 Token Ring: the MAC header, source routing, and LLC payloads.
#include "dissect/lower/token_ring.h"

#include <cstring>

#include "dissect/core/addresses.h"
#include "dissect/core/llc.h"
#include "dissect/core/span.h"

namespace
{

constexpr uint32_t token_ring_header_length = 14;
constexpr uint32_t token_ring_routing_offset = 14;
constexpr uint8_t token_ring_routing_present = 0x80;
// A header or route longer than its frame is malformed.
constexpr span_stop token_ring_stop{.short_text = " (invalid)"};

constexpr const char* token_ring_broadcast_names[8] = {
    "Non-Broadcast", "Non-Broadcast", "Non-Broadcast", "Non-Broadcast",
    "All-routes",    "All-routes",    "Single-route",  "Single-route",
};

constexpr const char* token_ring_direction_names[2] = {"Forward", "Backward"};

constexpr const char* token_ring_largest_frame_names[8] = {
    "516", "1500", "2052", "4472", "8144", "11407", "17800", "??",
};

void token_ring_header_print(dissect_context* ctx, const uint8_t* frame, uint32_t length, const uint8_t* source,
                             const uint8_t* destination)
{
    const char* source_name = etheraddr_string(ctx, source);
    const char* destination_name = etheraddr_string(ctx, destination);
    if (!ctx->options.quiet)
        ctx->print(ctx, "%02x %02x ", frame[0], frame[1]);
    ctx->print(ctx, "%s > %s, length %u: ", source_name, destination_name, length);
}

void token_ring_route_print(dissect_context* ctx, const uint8_t* frame, uint16_t control, uint32_t routing_length)
{
    const uint32_t segments = routing_length < 4 ? 0 : (routing_length - 2) / 2;
    const uint8_t* segment = frame + token_ring_routing_offset + 2;
    if (ctx->options.verbose) {
        ctx->print(ctx, "%s ", token_ring_broadcast_names[control >> 13]);
        ctx->print(ctx, "%s", token_ring_direction_names[(control >> 7) & 1]);
        for (uint32_t i = 0; i < segments; ++i) {
            const uint16_t word = load_be_u16(segment + 2 * i);
            ctx->print(ctx, " [%u:%u]", word >> 4, word & 0x0f);
        }
    } else {
        ctx->print(ctx, "rt = %x", control);
        for (uint32_t i = 0; i < segments; ++i)
            ctx->print(ctx, ":%x", load_be_u16(segment + 2 * i));
    }
    ctx->print(ctx, " (%s) ", token_ring_largest_frame_names[(control >> 4) & 7]);
}

uint32_t token_ring_print_body(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "token-ring";
    const uint32_t length = frame.left;
    uint32_t header_length = token_ring_header_length;
    pdu_span payload = frame;
    const uint8_t* p = payload.take_or_mark(ctx, token_ring_header_length, token_ring_stop);
    if (p == nullptr)
        return header_length;

    uint8_t destination[6];
    uint8_t source[6];
    memcpy(destination, p + 2, 6);
    memcpy(source, p + 8, 6);
    const uint8_t frame_control = p[1];

    if (source[0] & token_ring_routing_present) {
        source[0] &= static_cast<uint8_t>(~token_ring_routing_present);
        if (ctx->options.print_link_header)
            token_ring_header_print(ctx, p, length, source, destination);
        if (!payload.has_or_mark(ctx, 2, token_ring_stop))
            return header_length;
        const uint16_t control = load_be_u16(p + token_ring_routing_offset);
        const uint32_t routing_length = (control >> 8) & 0x1f;
        header_length += routing_length;
        if (payload.take_or_mark(ctx, routing_length, token_ring_stop) == nullptr)
            return header_length;
        token_ring_route_print(ctx, p, control, routing_length);
    } else if (ctx->options.print_link_header) {
        token_ring_header_print(ctx, p, length, source, destination);
    }

    if ((frame_control & 0xc0) == 0x40) {
        const link_address_ref source_ref{.to_text = etheraddr_string, .address = source};
        const link_address_ref destination_ref{.to_text = etheraddr_string, .address = destination};
        header_length += llc_print_or_dump(ctx, payload, &source_ref, &destination_ref);
    } else {
        if (!ctx->options.print_link_header)
            token_ring_header_print(ctx, p, length, source, destination);
        if (ctx->suppress_default_print == 0)
            ctx->default_print(ctx, payload.p, payload.captured(ctx));
    }
    return header_length;
}

} // namespace

uint32_t token_ring_print(dissect_context* ctx, pdu_span frame)
{
    // Bridged frames can carry Token Ring inside LLC/SNAP inside Token Ring.
    return print_nested(ctx, [&] { return token_ring_print_body(ctx, frame); });
}

uint32_t token_ring_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "token-ring";
    return token_ring_print(ctx, frame);
}
