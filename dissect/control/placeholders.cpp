// Entry points that are not decoded yet: each names its protocol and prints
// nothing, so the demultiplexers that reach it link and run.
#include "dissect/core/dissect.h"

void cdp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "cdp";
    (void)p;
    (void)length;
}

void cisco_autorp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "cisco_autorp";
    (void)p;
    (void)length;
}

void dtp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "dtp";
    (void)p;
    (void)length;
}

void dvmrp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "dvmrp";
    (void)p;
    (void)length;
}

void forces_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "forces";
    (void)p;
    (void)length;
}

void msdp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "msdp";
    (void)p;
    (void)length;
}

void pim_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const uint8_t* ip_header)
{
    ctx->protocol_name = "pim";
    (void)p;
    (void)length;
    (void)ip_header;
}

void pimv1_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "pimv1";
    (void)p;
    (void)length;
}

void rtl_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const link_address_ref* source,
               const link_address_ref* destination)
{
    ctx->protocol_name = "rtl";
    (void)p;
    (void)length;
    (void)source;
    (void)destination;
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
