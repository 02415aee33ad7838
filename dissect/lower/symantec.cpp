// The Symantec firewall's link header: 44 bytes of which only the
// ethertype is known.
#include "dissect/lower/symantec.h"
#include "dissect/core/ether.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"

namespace
{

constexpr uint32_t symantec_header_length = 44;
constexpr uint16_t maximum_8023_length = 1500;

void symantec_header_print(dissect_context* ctx, const uint8_t* header, uint32_t length)
{
    const uint16_t type = load_be_u16(header + 6);
    if (type <= maximum_8023_length)
        ctx->print(ctx, "invalid ethertype %u", type);
    else if (!ctx->options.quiet)
        ctx->print(ctx, "ethertype %s (0x%04x)", value_name_string(ethertype_names, "Unknown", type), type);
    else
        ctx->print(ctx, "%s", value_name_string(ethertype_names, "Unknown Ethertype (0x%04x)", type));
    ctx->print(ctx, ", length %u: ", length);
}

} // namespace

uint32_t symantec_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "symantec";
    const uint32_t length = frame.left;
    const uint8_t* bytes = frame.take(ctx, symantec_header_length);
    if (bytes == nullptr)
        malformed_unwind(ctx);
    if (ctx->options.print_link_header)
        symantec_header_print(ctx, bytes, length);

    const uint16_t type = load_be_u16(bytes + 6);
    if (type > maximum_8023_length && ethertype_print(ctx, type, frame, nullptr, nullptr))
        return symantec_header_length;
    if (!ctx->options.print_link_header)
        symantec_header_print(ctx, bytes, length);
    if (ctx->suppress_default_print == 0)
        ctx->default_print(ctx, frame.p, frame.captured(ctx));
    return symantec_header_length;
}
