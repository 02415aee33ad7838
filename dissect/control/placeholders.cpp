// Entry points that are not decoded yet: each names its protocol and prints
// nothing, so the demultiplexers that reach it link and run.
#include "dissect/core/dissect.h"

void cdp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "cdp";
    (void)p;
    (void)length;
}

void dtp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "dtp";
    (void)p;
    (void)length;
}

void udld_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "udld";
    (void)p;
    (void)length;
}

void vqp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "vqp";
    (void)p;
    (void)length;
}

void vtp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "vtp";
    (void)p;
    (void)length;
}
