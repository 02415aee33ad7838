// Entry points that are not decoded yet: each names its protocol and prints
// nothing, so the demultiplexers that reach it link and run.
#include "dissect/core/dissect.h"

void ether_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "ether";
    (void)header;
    (void)bytes;
}

void netanalyzer_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "netanalyzer";
    (void)header;
    (void)bytes;
}

void netanalyzer_transparent_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "netanalyzer_transparent";
    (void)header;
    (void)bytes;
}
