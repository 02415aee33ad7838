// Entry points that are not decoded yet: each names its protocol and prints
// nothing, so the demultiplexers that reach it link and run.
#include "dissect/core/dissect.h"

void cisco_autorp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "cisco_autorp";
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

void ldp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "ldp";
    (void)p;
    (void)length;
}

void lmp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "lmp";
    (void)p;
    (void)length;
}

void lspping_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "lspping";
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

void rsvp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "rsvp";
    (void)p;
    (void)length;
}

