// CALM FAST (ISO 29281) network references in front of its payload.
#include "dissect/lower/calm_fast.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

void calm_fast_print(dissect_context* ctx, pdu_span s, const link_address_ref* source)
{
    ctx->protocol_name = "calm_fast";
    ctx->print(ctx, "CALM FAST");
    if (source != nullptr)
        ctx->print(ctx, " src:%s", source->to_text(ctx, source->address));
    ctx->print(ctx, "; ");
    pdu_span references;
    if (!s.sub(2, &references)) {
        ctx->print(ctx, " (length %u < 2)", s.left);
        print_invalid_end(ctx, s.p, s.left);
        return;
    }
    // Declared, as just asked: a take fails only by unwinding.
    ctx->print(ctx, "SrcNwref:%u; ", *references.take(ctx, 1));
    ctx->print(ctx, "DstNwref:%u; ", *references.take(ctx, 1));
    // The rest is dumped whenever -v asks for it, even with -x or -q.
    if (ctx->options.verbose)
        ctx->default_print(ctx, s.p, s.left);
}
