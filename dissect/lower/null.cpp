// BSD loopback ("null") link headers: an address family in the byte order
// of the machine that captured.
#include "dissect/lower/null.h"
#include "capture/registries/bsd_address_families.h"
#include "dissect/core/nlpid.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"
#include "dissect/lower/atalk.h"
#include "dissect/lower/ipx.h"
#include "dissect/lower/pseudo_header_internal.h"

namespace
{

constexpr uint32_t null_header_length = 4;

void null_header_print(dissect_context* ctx, uint32_t family, uint32_t length)
{
    if (!ctx->options.quiet)
        ctx->print(ctx, "AF %s (%u)", value_name_string(bsd_address_family_names, "Unknown", family), family);
    else
        ctx->print(ctx, "%s", value_name_string(bsd_address_family_names, "Unknown AF %u", family));
    ctx->print(ctx, ", length %u: ", length);
}

} // namespace

uint32_t null_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "null";
    // A frame shorter than the family word is malformed.
    pdu_span payload = frame;
    const uint8_t* header = payload.take(ctx, null_header_length);
    if (header == nullptr)
        malformed_unwind(ctx);
    // AppleTalk and IPX are handed on past every demultiplexer that notes it.
    note_link_payload(ctx, payload.p);
    uint32_t family = load_host_u32(header);
    // No family number reaches 16 bits: a larger value was written by a
    // machine of the other byte order.
    if (family > 0xffff)
        family = __builtin_bswap32(family);
    if (ctx->options.print_link_header)
        null_header_print(ctx, family, frame.left);

    if (bsd_family_ip_print(ctx, family, payload))
        return null_header_length;
    switch (family) {
    case bsd_address_family_iso:
        isoclns_print(ctx, payload);
        break;
    case bsd_address_family_appletalk:
        atalk_print(ctx, payload);
        break;
    case bsd_address_family_ipx:
        ipx_print(ctx, payload);
        break;
    default:
        if (!ctx->options.print_link_header)
            null_header_print(ctx, family, frame.left);
        if (ctx->suppress_default_print == 0)
            ctx->default_print(ctx, payload.p, payload.captured(ctx));
        break;
    }
    return null_header_length;
}
