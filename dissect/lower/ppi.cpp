// PPI, the per-packet information header: version, flags, length and the
// link type of the packet after it.
#include "dissect/lower/ppi.h"
#include "dissect/core/span.h"
#include "dissect/lower/pseudo_header_internal.h"

namespace
{

constexpr uint32_t ppi_minimum_length = 8;
constexpr uint32_t ppi_maximum_length = 65532;
// A header longer than its frame is malformed.
constexpr span_stop ppi_stop{.short_text = " (invalid)"};

// The header is asked of both ends before it prints.
void ppi_header_print(dissect_context* ctx, const uint8_t* header, uint32_t length)
{
    const uint32_t link_type = load_le_u32(header + 4);
    if (ctx->options.quiet)
        ctx->print(ctx, "%s", inner_link_type_name(link_type));
    else
        ctx->print(ctx, "V.%u DLT %s (%u) len %u", header[0], inner_link_type_name(link_type), link_type,
                   load_le_u16(header + 2));
    ctx->print(ctx, ", length %u: ", length);
}

} // namespace

uint32_t ppi_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "ppi";
    const uint8_t* bytes = frame.p;
    if (!frame.has_or_mark(ctx, ppi_minimum_length, ppi_stop))
        return frame.captured(ctx);
    const uint32_t header_length = load_le_u16(bytes + 2);
    if (header_length < ppi_minimum_length || header_length > ppi_maximum_length) {
        ctx->print(ctx, " [length %u < %zu or > 65532]", header_length, size_t{ppi_minimum_length});
        print_invalid_marker(ctx);
        return frame.captured(ctx);
    }
    if (!frame.has_or_mark(ctx, header_length, ppi_stop))
        return frame.captured(ctx);
    const uint32_t link_type = load_le_u32(bytes + 4);
    if (ctx->options.print_link_header)
        ppi_header_print(ctx, bytes, frame.left);
    return header_length + inner_link_print(ctx, frame, header_length, link_type, ppi_header_print);
}
