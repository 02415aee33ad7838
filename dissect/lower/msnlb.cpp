// Microsoft Network Load Balancing heartbeats.
#include "dissect/lower/msnlb.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"

void msnlb_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "msnlb";
    const uint8_t* p = pdu.p;
    // Each field prints as it is read: past the frame's end the packet ends
    // as malformed.
    ctx->print(ctx, "MS NLB heartbeat");
    pdu.require(ctx, 12);
    ctx->print(ctx, ", host priority: %u", load_le_u32(p + 8));
    pdu.require(ctx, 16);
    ctx->print(ctx, ", cluster IP: %s", ipaddr_string(ctx, p + 12));
    pdu.require(ctx, 20);
    ctx->print(ctx, ", host IP: %s", ipaddr_string(ctx, p + 16));
}
