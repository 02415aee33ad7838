// Bluetooth HCI captures with a direction word in front of each packet.
#include "dissect/lower/bluetooth.h"
#include "dissect/core/dissect.h"

namespace
{
constexpr uint32_t direction_header_length = 4;
} // namespace

void bluetooth_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "bluetooth";
    print_protocol_name(ctx);
    const uint32_t direction = fetch_be_u32(ctx, bytes);
    ctx->link_header_length += direction_header_length;
    if (ctx->options.print_link_header)
        ctx->print(ctx, ", hci length %u, direction %s", header->original_length - direction_header_length,
                   (direction & 1) != 0 ? "in" : "out");
    const pdu_span payload{bytes + direction_header_length, header->original_length - direction_header_length};
    if (ctx->suppress_default_print == 0)
        ctx->default_print(ctx, payload.p, payload.captured(ctx));
}
