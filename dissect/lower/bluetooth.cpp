// Bluetooth HCI captures with a direction word in front of each packet.
#include "dissect/lower/bluetooth.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{
constexpr uint32_t direction_header_length = 4;
} // namespace

uint32_t bluetooth_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "bluetooth";
    print_protocol_name(ctx);
    // A frame shorter than the direction word is malformed.
    const uint8_t* direction_word = frame.take(ctx, direction_header_length);
    if (direction_word == nullptr)
        malformed_unwind(ctx);
    const uint32_t direction = load_be_u32(direction_word);
    if (ctx->options.print_link_header)
        ctx->print(ctx, ", hci length %u, direction %s", frame.left, (direction & 1) != 0 ? "in" : "out");
    if (ctx->suppress_default_print == 0)
        ctx->default_print(ctx, frame.p, frame.captured(ctx));
    return direction_header_length;
}
