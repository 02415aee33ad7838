// Entry points that are not decoded yet: each names its protocol and prints
// nothing, so the demultiplexers that reach it link and run.
#include "dissect/core/dissect.h"

#include <cstdio>
#include <cstdlib>

void geonet_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const link_address_ref* source)
{
    ctx->protocol_name = "geonet";
    (void)p;
    (void)length;
    (void)source;
}

void juniper_atm1_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "juniper_atm1";
    (void)header;
    (void)bytes;
}

void juniper_atm2_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "juniper_atm2";
    (void)header;
    (void)bytes;
}

void juniper_chdlc_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "juniper_chdlc";
    (void)header;
    (void)bytes;
}

void juniper_es_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "juniper_es";
    (void)header;
    (void)bytes;
}

void juniper_ether_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "juniper_ether";
    (void)header;
    (void)bytes;
}

void juniper_frelay_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "juniper_frelay";
    (void)header;
    (void)bytes;
}

void juniper_ggsn_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "juniper_ggsn";
    (void)header;
    (void)bytes;
}

void juniper_mfr_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "juniper_mfr";
    (void)header;
    (void)bytes;
}

void juniper_mlfr_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "juniper_mlfr";
    (void)header;
    (void)bytes;
}

void juniper_mlppp_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "juniper_mlppp";
    (void)header;
    (void)bytes;
}

void juniper_monitor_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "juniper_monitor";
    (void)header;
    (void)bytes;
}

void juniper_ppp_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "juniper_ppp";
    (void)header;
    (void)bytes;
}

void juniper_pppoe_atm_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "juniper_pppoe_atm";
    (void)header;
    (void)bytes;
}

void juniper_pppoe_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "juniper_pppoe";
    (void)header;
    (void)bytes;
}

void juniper_services_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "juniper_services";
    (void)header;
    (void)bytes;
}


void tipc_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t caplen)
{
    ctx->protocol_name = "tipc";
    (void)p;
    (void)length;
    (void)caplen;
}

