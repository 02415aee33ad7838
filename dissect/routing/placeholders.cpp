// Entry points that are not decoded yet: each names its protocol and prints
// nothing, so the demultiplexers that reach it link and run.
#include "dissect/core/dissect.h"

void aodv_print(dissect_context* ctx, const uint8_t* p, uint32_t length, int is_ipv6)
{
    ctx->protocol_name = "aodv";
    (void)p;
    (void)length;
    (void)is_ipv6;
}

void babel_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "babel";
    (void)p;
    (void)length;
}

void bfd_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t destination_port)
{
    ctx->protocol_name = "bfd";
    (void)p;
    (void)length;
    (void)destination_port;
}

void carp_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t ttl)
{
    ctx->protocol_name = "carp";
    (void)p;
    (void)length;
    (void)ttl;
}

void hncp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "hncp";
    (void)p;
    (void)length;
}

void hsrp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "hsrp";
    (void)p;
    (void)length;
}

void lisp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "lisp";
    (void)p;
    (void)length;
}

void olsr_print(dissect_context* ctx, const uint8_t* p, uint32_t length, int is_ipv6)
{
    ctx->protocol_name = "olsr";
    (void)p;
    (void)length;
    (void)is_ipv6;
}

void vrrp_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const uint8_t* ip_header, uint32_t ttl,
                int ip_version)
{
    ctx->protocol_name = "vrrp";
    (void)p;
    (void)length;
    (void)ip_header;
    (void)ttl;
    (void)ip_version;
}
