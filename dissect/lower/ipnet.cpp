// The Solaris ipnet observability header: zones, interface and family in
// front of an IPv4 or IPv6 packet.
#include "dissect/lower/ipnet.h"
#include "capture/registries/ipnet_families.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint32_t ipnet_header_length = 24;

constexpr value_name ipnet_family_names[] = {
#define IPNET_FAMILY(identifier, number, name) {(number), (name)},
#include "capture/registries/ipnet_families.def"
    {0, nullptr},
};

void ipnet_header_print(dissect_context* ctx, const uint8_t* header, uint32_t length)
{
    const uint32_t source_zone = load_be_u32(header + 16);
    const uint32_t destination_zone = load_be_u32(header + 20);
    const uint8_t family = header[1];
    ctx->print(ctx, "%u > %u", source_zone, destination_zone);
    if (!ctx->options.quiet)
        ctx->print(ctx, ", family %s (%u)", value_name_string(ipnet_family_names, "Unknown", family), family);
    else
        ctx->print(ctx, ", %s", value_name_string(ipnet_family_names, "Unknown Ethertype (0x%04x)", family));
    ctx->print(ctx, ", length %u: ", length);
}

void ipnet_print(dissect_context* ctx, pdu_span frame)
{
    const uint8_t* bytes = frame.p;
    const uint32_t length = frame.left;
    if (frame.take(ctx, ipnet_header_length) == nullptr)
        malformed_unwind(ctx);
    if (ctx->options.print_link_header)
        ipnet_header_print(ctx, bytes, length);

    switch (bytes[1]) {
    case ipnet_family_inet:
        ip_print(ctx, frame);
        break;
    case ipnet_family_inet6:
        ip6_print(ctx, frame);
        break;
    default:
        if (!ctx->options.print_link_header)
            ipnet_header_print(ctx, bytes, length);
        if (ctx->suppress_default_print == 0)
            ctx->default_print(ctx, frame.p, frame.captured(ctx));
        break;
    }
}

} // namespace

uint32_t ipnet_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "ipnet";
    ipnet_print(ctx, frame);
    return ipnet_header_length;
}
