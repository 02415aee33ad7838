// Entry points that are not decoded yet: each names its protocol and prints
// nothing, so the demultiplexers that reach it link and run.
#include "dissect/core/dissect.h"

void ahcp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "ahcp";
    (void)p;
    (void)length;
}

void dhcp6_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "dhcp6";
    (void)p;
    (void)length;
}

void l2tp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "l2tp";
    (void)p;
    (void)length;
}

void lwapp_control_print(dissect_context* ctx, const uint8_t* p, uint32_t length, int has_ap_identity)
{
    ctx->protocol_name = "lwapp_control";
    (void)p;
    (void)length;
    (void)has_ap_identity;
}

void lwapp_data_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "lwapp_data";
    (void)p;
    (void)length;
}

void lwres_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "lwres";
    (void)p;
    (void)length;
}

void m3ua_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "m3ua";
    (void)p;
    (void)length;
}

void pptp_print(dissect_context* ctx, const uint8_t* p)
{
    ctx->protocol_name = "pptp";
    (void)p;
}

void rx_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t source_port, uint32_t destination_port,
              const uint8_t* ip_header)
{
    ctx->protocol_name = "rx";
    (void)p;
    (void)length;
    (void)source_port;
    (void)destination_port;
    (void)ip_header;
}

void wb_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "wb";
    (void)p;
    (void)length;
}

void zephyr_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "zephyr";
    (void)p;
    (void)length;
}
