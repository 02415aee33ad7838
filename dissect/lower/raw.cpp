// Raw IP captures: no link header, the version nibble chooses the printer.
#include "dissect/lower/raw.h"
#include "dissect/core/ip.h"
#include "dissect/core/span.h"

uint32_t raw_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "raw";
    if (ctx->options.print_link_header)
        ctx->print(ctx, "ip: ");
    ipn_print(ctx, frame);
    return 0;
}
