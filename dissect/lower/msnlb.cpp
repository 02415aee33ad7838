// Microsoft Network Load Balancing heartbeats.
#include "dissect/lower/msnlb.h"
#include "dissect/core/dissect.h"

void msnlb_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "msnlb";
    const uint8_t* p = pdu.p;
    ctx->print(ctx, "MS NLB heartbeat");
    ctx->print(ctx, ", host priority: %u", fetch_le_u32(ctx, p + 8));
    ctx->print(ctx, ", cluster IP: %s", fetch_ipaddr_string(ctx, p + 12));
    ctx->print(ctx, ", host IP: %s", fetch_ipaddr_string(ctx, p + 16));
}
