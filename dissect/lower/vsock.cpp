// The Linux vsock monitor: addresses and operation of a virtual socket
// packet, then the transport's own header.
#include "dissect/lower/vsock.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint32_t vsock_header_length = 32;
constexpr uint16_t transport_virtio = 2;
constexpr uint32_t virtio_header_length = 44;
constexpr uint16_t op_payload = 4;
// A header longer than its frame is malformed.
constexpr span_stop vsock_stop{.short_text = " (invalid)"};

constexpr value_name vsock_transport_names[] = {
    {0, "UNKNOWN"},
    {1, "NO_INFO"},
    {transport_virtio, "VIRTIO"},
    {0, nullptr},
};

constexpr value_name vsock_op_names[] = {
    {0, "UNKNOWN"}, {1, "CONNECT"}, {2, "DISCONNECT"}, {3, "CONTROL"}, {op_payload, "PAYLOAD"}, {0, nullptr},
};

constexpr value_name virtio_type_names[] = {{1, "STREAM"}, {0, nullptr}};

constexpr value_name virtio_op_names[] = {
    {0, "INVALID"}, {1, "REQUEST"},       {2, "RESPONSE"},       {3, "RST"},   {4, "SHUTDOWN"},
    {5, "RW"},      {6, "CREDIT UPDATE"}, {7, "CREDIT REQUEST"}, {0, nullptr},
};

uint32_t vsock_transport_header_size(uint16_t transport)
{
    return transport == transport_virtio ? virtio_header_length : 0;
}

// Asked of both ends with the vsock header before it prints.
void virtio_header_print(dissect_context* ctx, const uint8_t* header)
{
    ctx->print(ctx, "len %u", load_le_u32(header + 24));
    ctx->print(ctx, ", type %s", value_name_string(virtio_type_names, "Invalid type (%u)", load_le_u16(header + 28)));
    ctx->print(ctx, ", op %s", value_name_string(virtio_op_names, "Invalid op (%u)", load_le_u16(header + 30)));
    ctx->print(ctx, ", flags %x", load_le_u32(header + 32));
    ctx->print(ctx, ", buf_alloc %u", load_le_u32(header + 36));
    ctx->print(ctx, ", fwd_cnt %u", load_le_u32(header + 40));
}

int vsock_transport_header_print(dissect_context* ctx, uint16_t transport, pdu_span frame)
{
    if (!frame.available(ctx, vsock_header_length + vsock_transport_header_size(transport)))
        return -1;
    if (transport == transport_virtio) {
        ctx->print(ctx, " (");
        virtio_header_print(ctx, frame.p + vsock_header_length);
        ctx->print(ctx, ")");
    }
    return 0;
}

void vsock_header_print(dissect_context* ctx, pdu_span frame)
{
    const uint8_t* header = frame.p;
    // The length shown is the captured one.
    const uint32_t captured = frame.captured(ctx);
    // The vsock header is asked of both ends by the caller.
    const uint16_t transport = load_le_u16(header + 26);
    ctx->print(ctx, "%s", value_name_string(vsock_transport_names, "Invalid transport (%u)", transport));
    int transport_result = 0;
    if (ctx->options.verbose > 0) {
        transport_result = vsock_transport_header_print(ctx, transport, frame);
        if (transport_result == 0)
            ctx->print(ctx, "\n\t");
    } else {
        ctx->print(ctx, " ");
    }

    const uint16_t op = load_le_u16(header + 24);
    ctx->print(ctx, "%lu.%u > %lu.%u %s, length %u", static_cast<unsigned long>(load_le_u64(header)),
               load_le_u32(header + 16), static_cast<unsigned long>(load_le_u64(header + 8)), load_le_u32(header + 20),
               value_name_string(vsock_op_names, " invalid op (%u)", op), captured);
    if (transport_result < 0) {
        // Known to fail, as it did above: it prints why.
        (void)frame.has_or_mark(ctx, vsock_header_length + vsock_transport_header_size(transport), vsock_stop);
        return;
    }
    if (ctx->options.verbose >= 2 && op == op_payload) {
        pdu_span payload = frame;
        // The transport header was found whole above.
        (void)payload.skip(vsock_header_length + vsock_transport_header_size(transport));
        // The VIRTIO header declares the payload's length: the frame's bytes
        // after it are not the payload's.
        if (transport == transport_virtio) {
            const uint32_t declared = load_le_u32(header + vsock_header_length + 24);
            if (declared < payload.left)
                payload.left = declared;
        }
        const uint32_t payload_captured = payload.captured(ctx);
        if (payload_captured > 0) {
            ctx->print(ctx, "\n");
            print_unknown_data(ctx, payload.p, "\t", payload_captured);
        } else {
            // Known to fail, no payload byte being captured: it prints why.
            (void)payload.has_or_mark(ctx, 1, vsock_stop);
        }
    }
}

} // namespace

uint32_t vsock_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "vsock";
    if (!frame.has_or_mark(ctx, vsock_header_length, vsock_stop))
        return frame.captured(ctx);
    vsock_header_print(ctx, frame);
    return vsock_header_length;
}
