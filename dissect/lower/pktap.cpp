// PKTAP: a pseudo-header that names the link type of the packet after it.
#include "dissect/lower/pktap.h"
#include "dissect/core/dissect.h"
#include "dissect/lower/pseudo_header_internal.h"

namespace
{

constexpr uint32_t pktap_minimum_length = 108;
constexpr uint32_t record_no_data = 0;
constexpr uint32_t record_packet = 1;

void pktap_header_print(dissect_context* ctx, const uint8_t* header, uint32_t length)
{
    const uint32_t link_type = fetch_le_u32(ctx, header + 8);
    if (ctx->options.quiet)
        ctx->print(ctx, "%s", inner_link_type_name(link_type));
    else
        ctx->print(ctx, "DLT %s (%u) len %u", inner_link_type_name(link_type), link_type, fetch_le_u32(ctx, header));
    ctx->print(ctx, ", length %u: ", length);
}

} // namespace

uint32_t pktap_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "pktap";
    const uint8_t* bytes = frame.p;
    const uint32_t length = frame.left;
    if (length < pktap_minimum_length) {
        ctx->print(ctx, " (packet too short, %u < %zu)", length, size_t{pktap_minimum_length});
        print_invalid_marker(ctx);
        return 0;
    }
    const uint32_t link_type = fetch_le_u32(ctx, bytes + 8);
    const uint32_t header_length = fetch_le_u32(ctx, bytes);
    if (header_length < pktap_minimum_length) {
        ctx->print(ctx, " (pkt_len too small, %u < %zu)", header_length, size_t{pktap_minimum_length});
        print_invalid_marker(ctx);
        return 0;
    }
    if (header_length > length) {
        ctx->print(ctx, " (pkt_len too big, %u > %u)", header_length, length);
        print_invalid_marker(ctx);
        return 0;
    }
    field_require(ctx, bytes, header_length);
    if (ctx->options.print_link_header)
        pktap_header_print(ctx, bytes, length);

    const uint32_t record_type = fetch_le_u32(ctx, bytes + 4);
    uint32_t inner_header_length = 0;
    if (record_type == record_no_data)
        ctx->print(ctx, "no data");
    else if (record_type == record_packet)
        inner_header_length = inner_link_print(ctx, frame, header_length, link_type, pktap_header_print);
    return header_length + inner_header_length;
}
