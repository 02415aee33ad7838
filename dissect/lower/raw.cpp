// Raw IP captures: no link header, the version nibble chooses the printer.
#include "dissect/lower/raw.h"
#include "dissect/core/dissect.h"
#include "dissect/core/ip.h"

void raw_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "raw";
    if (ctx->options.print_link_header)
        ctx->print(ctx, "ip: ");
    ipn_print(ctx, bytes, header->original_length);
}
