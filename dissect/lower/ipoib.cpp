// IP over InfiniBand: a 44-byte header whose only field used is the
// ethertype near its end.
#include "dissect/lower/ipoib.h"
#include "dissect/core/ether.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"

namespace
{

constexpr uint32_t ipoib_header_length = 44;
constexpr uint32_t ipoib_type_offset = 40;

void ipoib_header_print(dissect_context* ctx, const uint8_t* header, uint32_t length)
{
    const uint16_t type = load_be_u16(header + ipoib_type_offset);
    const char* name = value_name_string(ethertype_names, "Unknown", type);
    if (ctx->options.quiet)
        ctx->print(ctx, ", ethertype %s", name);
    else
        ctx->print(ctx, ", ethertype %s (0x%04x)", name, type);
    ctx->print(ctx, ", length %u: ", length);
}

// The answer is the link-header length.
uint32_t ipoib_print(dissect_context* ctx, pdu_span frame)
{
    const uint8_t* p = frame.p;
    const uint32_t length = frame.left;
    // A frame shorter than the header is malformed.
    if (frame.take_or_mark(ctx, ipoib_header_length, {.short_text = " (invalid)"}) == nullptr)
        return frame.captured(ctx);
    if (ctx->options.print_link_header) {
        print_protocol_name_upper(ctx);
        ipoib_header_print(ctx, p, length);
    }
    const uint16_t type = load_be_u16(p + ipoib_type_offset);
    if (ethertype_print(ctx, type, frame, nullptr, nullptr))
        return ipoib_header_length;
    if (!ctx->options.print_link_header)
        ipoib_header_print(ctx, p, length);
    if (ctx->suppress_default_print == 0)
        ctx->default_print(ctx, frame.p, frame.captured(ctx));
    return ipoib_header_length;
}

} // namespace

uint32_t ipoib_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "ipoib";
    return ipoib_print(ctx, frame);
}
