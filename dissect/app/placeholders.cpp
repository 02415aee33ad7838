// Entry points that are not decoded yet: each names its protocol and prints
// nothing, so the demultiplexers that reach it link and run.
#include "dissect/core/dissect.h"

void aoe_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "aoe";
    (void)p;
    (void)length;
}

void ptp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "ptp";
    (void)p;
    (void)length;
}

void timed_print(dissect_context* ctx, const uint8_t* p)
{
    ctx->protocol_name = "timed";
    (void)p;
}
