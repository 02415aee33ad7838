// Microsoft Network Load Balancing heartbeats.
#include "dissect/lower/msnlb.h"
#include "dissect/core/dissect.h"

void msnlb_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "msnlb";
    const uint8_t* p = pdu.p;
    // Each field prints as it is read: past the frame's end the packet ends
    // as malformed.
    ctx->print(ctx, "MS NLB heartbeat");
    if (!pdu.has(ctx, 12))
        malformed_unwind(ctx);
    ctx->print(ctx, ", host priority: %u", load_le_u32(p + 8));
    if (!pdu.has(ctx, 16))
        malformed_unwind(ctx);
    ctx->print(ctx, ", cluster IP: %s", ipaddr_string(ctx, p + 12));
    if (!pdu.has(ctx, 20))
        malformed_unwind(ctx);
    ctx->print(ctx, ", host IP: %s", ipaddr_string(ctx, p + 16));
}
