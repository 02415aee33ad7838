// MPLS: the label stack, entry by entry, then the packet under the bottom
// entry, chosen by its label or by the payload's first byte.
#include "dissect/lower/mpls.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/nlpid.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr const char* mpls_label_names[16] = {
    "IPv4 explicit NULL",
    "router alert",
    "IPv6 explicit NULL",
    "implicit NULL",
    "rsvd",
    "rsvd",
    "rsvd",
    "rsvd",
    "rsvd",
    "rsvd",
    "rsvd",
    "rsvd",
    "rsvd",
    "rsvd",
    "rsvd",
    "rsvd",
};

constexpr uint32_t label_ipv4_explicit_null = 0;
constexpr uint32_t label_ipv6_explicit_null = 2;
constexpr uint32_t label_implicit_null = 3;

enum class mpls_payload { none, ipv4, ipv6, osi, unknown };

mpls_payload payload_kind(dissect_context* ctx, uint32_t label, pdu_span payload)
{
    switch (label) {
    case label_ipv4_explicit_null:
    case label_implicit_null:
        return mpls_payload::ipv4;
    case label_ipv6_explicit_null:
        return mpls_payload::ipv6;
    default:
        break;
    }
    // Without a reserved label only the first byte tells what follows.
    if (!payload.has(ctx, 1))
        return mpls_payload::none;
    const uint8_t first = payload.p[0];
    if (first >= 0x45 && first <= 0x4f)
        return mpls_payload::ipv4;
    if (first >= 0x60 && first <= 0x6f)
        return mpls_payload::ipv6;
    if (first >= 0x81 && first <= 0x83)
        return mpls_payload::osi;
    return mpls_payload::unknown;
}

void mpls_print_body(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "mpls";
    print_protocol_name_upper(ctx);

    uint16_t printed = 0;
    uint32_t label = 0;
    for (;;) {
        uint32_t entry;
        if (!s.read_be_u32(ctx, &entry)) {
            // The leftover bytes still have to be there, so a cut stack says so.
            print_invalid_end(ctx, s.p, s.left);
            return;
        }
        label = entry >> 12;
        ctx->print(ctx, "%s(label %u", printed > 0 && ctx->options.verbose ? "\n\t" : " ", label);
        if (ctx->options.verbose && label <= 15)
            ctx->print(ctx, " (%s)", mpls_label_names[label]);
        ctx->print(ctx, ", tc %u", (entry >> 9) & 0x7);
        if (entry & 0x100)
            ctx->print(ctx, ", [S]");
        ctx->print(ctx, ", ttl %u)", entry & 0xff);
        ++printed;
        if (entry & 0x100)
            break;
    }

    const mpls_payload kind = payload_kind(ctx, label, s);
    const char* separator = ctx->options.verbose ? "\n\t" : " ";
    switch (kind) {
    case mpls_payload::none:
        return;
    case mpls_payload::ipv4:
        ctx->print(ctx, "%s", separator);
        ip_print(ctx, s);
        return;
    case mpls_payload::ipv6:
        ctx->print(ctx, "%s", separator);
        ip6_print(ctx, s);
        return;
    case mpls_payload::osi:
        ctx->print(ctx, "%s", separator);
        isoclns_print(ctx, s);
        return;
    case mpls_payload::unknown:
        if (ctx->suppress_default_print == 0)
            ctx->default_print(ctx, s.p, s.left);
        return;
    }
}

} // namespace

void mpls_print(dissect_context* ctx, pdu_span pdu)
{
    print_nested(ctx, [&] { mpls_print_body(ctx, pdu); });
}
