// PKTAP: a pseudo-header that names the link type of the packet after it.
#include "dissect/lower/pktap.h"
#include "dissect/core/span.h"
#include "dissect/lower/pseudo_header_internal.h"

namespace
{

constexpr uint32_t pktap_minimum_length = 108;
constexpr uint32_t record_no_data = 0;
constexpr uint32_t record_packet = 1;

// The header is captured whole by the time this prints it.
void pktap_header_print(dissect_context* ctx, const uint8_t* header, uint32_t length)
{
    const uint32_t link_type = load_le_u32(header + 8);
    if (ctx->options.quiet)
        ctx->print(ctx, "%s", inner_link_type_name(link_type));
    else
        ctx->print(ctx, "DLT %s (%u) len %u", inner_link_type_name(link_type), link_type, load_le_u32(header));
    ctx->print(ctx, ", length %u: ", length);
}

} // namespace

uint32_t pktap_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "pktap";
    const uint32_t length = frame.left;
    if (!frame.fits(pktap_minimum_length)) {
        ctx->print(ctx, " (packet too short, %u < %zu)", length, size_t{pktap_minimum_length});
        print_invalid_marker(ctx);
        return 0;
    }
    // The length, record type and link type are read before the header's
    // own length is checked against the frame and the capture: a header
    // length that is wrong says so however little of the header is captured.
    pdu_span fields = frame;
    const uint8_t* first = fields.take(ctx, 12); // within the minimum, as just asked
    const uint32_t header_length = load_le_u32(first);
    const uint32_t record_type = load_le_u32(first + 4);
    const uint32_t link_type = load_le_u32(first + 8);
    if (header_length < pktap_minimum_length) {
        ctx->print(ctx, " (pkt_len too small, %u < %zu)", header_length, size_t{pktap_minimum_length});
        print_invalid_marker(ctx);
        return 0;
    }
    if (!frame.fits(header_length)) {
        ctx->print(ctx, " (pkt_len too big, %u > %u)", header_length, length);
        print_invalid_marker(ctx);
        return 0;
    }
    (void)frame.has(ctx, header_length); // declared, as just asked: the capture must hold it
    if (ctx->options.print_link_header)
        pktap_header_print(ctx, frame.p, length);

    uint32_t inner_header_length = 0;
    if (record_type == record_no_data)
        ctx->print(ctx, "no data");
    else if (record_type == record_packet)
        inner_header_length = inner_link_print(ctx, frame, header_length, link_type, pktap_header_print);
    return header_length + inner_header_length;
}
