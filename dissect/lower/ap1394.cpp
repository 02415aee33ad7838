// IP over IEEE 1394: two EUI-64 addresses and an ethertype.
#include "dissect/lower/ap1394.h"
#include "dissect/core/addresses.h"
#include "dissect/core/ether.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"

namespace
{

constexpr uint32_t ap1394_header_length = 18;
constexpr uint32_t ap1394_address_length = 8;
constexpr uint32_t ap1394_source_offset = 8;
constexpr uint32_t ap1394_type_offset = 16;
constexpr uint32_t link_address_ieee1394 = 2;

const char* ap1394_address_string(dissect_context* ctx, const uint8_t* address)
{
    return linkaddr_string(ctx, address, link_address_ieee1394, ap1394_address_length);
}

// The header is taken whole before any of it is read.
void ap1394_header_print(dissect_context* ctx, const uint8_t* header, uint32_t length)
{
    const uint16_t type = load_be_u16(header + ap1394_type_offset);
    const char* source = ap1394_address_string(ctx, header + ap1394_source_offset);
    ctx->print(ctx, "%s > %s", source, ap1394_address_string(ctx, header));
    if (ctx->options.quiet)
        ctx->print(ctx, ", %s", value_name_string(ethertype_names, "Unknown Ethertype (0x%04x)", type));
    else
        ctx->print(ctx, ", ethertype %s (0x%04x)", value_name_string(ethertype_names, "Unknown", type), type);
    ctx->print(ctx, ", length %u: ", length);
}

} // namespace

uint32_t ap1394_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "ap1394";
    const uint32_t length = frame.left;
    const uint8_t* bytes = frame.take(ctx, ap1394_header_length);
    if (bytes == nullptr)
        malformed_unwind(ctx);

    if (ctx->options.print_link_header)
        ap1394_header_print(ctx, bytes, length);

    const link_address_ref source{.to_text = ap1394_address_string, .address = bytes + ap1394_source_offset};
    const link_address_ref destination{.to_text = ap1394_address_string, .address = bytes};
    const uint16_t type = load_be_u16(bytes + ap1394_type_offset);
    if (ethertype_print(ctx, type, frame, &source, &destination))
        return ap1394_header_length;
    if (!ctx->options.print_link_header)
        ap1394_header_print(ctx, bytes, length);
    if (ctx->suppress_default_print == 0)
        ctx->default_print(ctx, frame.p, frame.captured(ctx));
    return ap1394_header_length;
}
