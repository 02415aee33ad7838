// IP over Fibre Channel: network addresses whose low six bytes are MAC
// addresses, then LLC.
#include "dissect/lower/ipfc.h"

#include <cstring>

#include "dissect/core/addresses.h"
#include "dissect/core/llc.h"
#include "dissect/core/span.h"

namespace
{

constexpr uint32_t ipfc_header_length = 16;

void ipfc_header_print(dissect_context* ctx, uint32_t length, const uint8_t* source, const uint8_t* destination)
{
    const char* source_name = etheraddr_string(ctx, source);
    ctx->print(ctx, "%s > %s, length %u: ", source_name, etheraddr_string(ctx, destination), length);
}

uint32_t ipfc_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "ipfc";
    const uint32_t length = frame.left;
    const uint8_t* p = frame.take(ctx, ipfc_header_length);
    if (p == nullptr)
        malformed_unwind(ctx);
    uint8_t destination[6];
    uint8_t source[6];
    memcpy(destination, p + 2, 6);
    memcpy(source, p + 10, 6);
    if (ctx->options.print_link_header)
        ipfc_header_print(ctx, length, source, destination);

    const link_address_ref source_ref{.to_text = etheraddr_string, .address = source};
    const link_address_ref destination_ref{.to_text = etheraddr_string, .address = destination};
    return ipfc_header_length + llc_print_or_dump(ctx, frame, &source_ref, &destination_ref);
}

} // namespace

uint32_t ipfc_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "ipfc";
    return ipfc_print(ctx, frame);
}
