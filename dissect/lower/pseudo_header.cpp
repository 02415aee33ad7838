// Helpers shared by the link printers of capture pseudo-headers.
#include "capture/registries/bsd_address_families.h"
#include "dissect/core/dispatch.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/span.h"
#include "dissect/lower/pseudo_header_internal.h"

bool bsd_family_ip_print(dissect_context* ctx, uint32_t family, pdu_span datagram)
{
    switch (family) {
    case bsd_address_family_inet:
        ip_print(ctx, datagram);
        return true;
    case bsd_address_family_inet6_bsd:
    case bsd_address_family_inet6_freebsd:
    case bsd_address_family_inet6_darwin:
        ip6_print(ctx, datagram);
        return true;
    default:
        return false;
    }
}

const char* inner_link_type_name(uint32_t link_type)
{
    const char* name = pcap_datalink_name(static_cast<int>(link_type));
    return name != nullptr ? name : "UNKNOWN";
}

uint32_t inner_link_print(dissect_context* ctx, pdu_span frame, uint32_t header_length, uint32_t link_type,
                          void (*header_print)(dissect_context* ctx, const uint8_t* header, uint32_t length))
{
    const pdu_span payload{frame.p + header_length, frame.left - header_length};
    link_printer printer = lookup_link_printer(static_cast<int>(link_type));
    if (printer != nullptr)
        return print_nested(ctx, [&] { return printer(ctx, payload); });
    if (!ctx->options.print_link_header)
        header_print(ctx, frame.p, frame.left);
    if (ctx->suppress_default_print == 0)
        ctx->default_print(ctx, payload.p, payload.captured(ctx));
    return 0;
}
