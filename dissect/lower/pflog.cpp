// The pf packet-filter log header: the rule, reason, action and direction
// of a logged packet, in front of the packet.
#include "dissect/lower/pflog.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/lower/pseudo_header_internal.h"

namespace
{

constexpr uint32_t pflog_minimum_length = 61;
// Bytes read of the header, whatever its stated length: within the shortest
// one, rounded up.
constexpr uint32_t pflog_read_length = 64;
static_assert(((pflog_minimum_length + 3) & ~3u) >= pflog_read_length);
// A header longer than its frame is malformed.
constexpr span_stop pflog_stop{.short_text = " (invalid)"};
constexpr uint32_t pflog_no_subrule = 0xffffffff;

constexpr value_name pf_reason_names[] = {
    {0, "0(match)"},         {1, "1(bad-offset)"},  {2, "2(fragment)"},         {3, "3(short)"},
    {4, "4(normalize)"},     {5, "5(memory)"},      {6, "6(bad-timestamp)"},    {7, "7(congestion)"},
    {8, "8(ip-option)"},     {9, "9(proto-cksum)"}, {10, "10(state-mismatch)"}, {11, "11(state-insert)"},
    {12, "12(state-limit)"}, {13, "13(src-limit)"}, {14, "14(synproxy)"},       {0, nullptr},
};

constexpr value_name pf_action_names[] = {
    {0, "pass"}, {1, "block"}, {2, "scrub"},          {4, "nat"},   {5, "nonat"}, {6, "binat"}, {7, "nobinat"},
    {8, "rdr"},  {9, "nordr"}, {10, "synproxy-drop"}, {0, nullptr},
};

constexpr value_name pf_direction_names[] = {{0, "in/out"}, {1, "in"}, {2, "out"}, {0, nullptr}};

// The header is taken whole, at least its minimum, before it prints.
void pflog_header_print(dissect_context* ctx, const uint8_t* header)
{
    ctx->protocol_name = "pflog";
    const uint32_t rule = load_be_u32(header + 36);
    const uint32_t subrule = load_be_u32(header + 40);
    if (subrule == pflog_no_subrule) {
        ctx->print(ctx, "rule %u/", rule);
    } else {
        ctx->print(ctx, "rule %u.", rule);
        print_packet_padded_text(ctx, header + 20, 16);
        ctx->print(ctx, ".%u/", subrule);
    }
    ctx->print(ctx, "%s: %s %s on ", value_name_string(pf_reason_names, "unkn(%u)", header[3]),
               value_name_string(pf_action_names, "unkn(%u)", header[2]),
               value_name_string(pf_direction_names, "unkn(%u)", header[60]));
    print_packet_padded_text(ctx, header + 4, 16);
    ctx->print(ctx, ": ");
}

} // namespace

uint32_t pflog_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "pflog";
    const uint8_t* bytes = frame.p;
    if (!frame.has_or_mark(ctx, 1, pflog_stop))
        return 0;
    const uint32_t stated_length = bytes[0];
    if (stated_length < pflog_minimum_length) {
        ctx->print(ctx, "[pflog: invalid header length!]");
        return stated_length;
    }
    const uint32_t header_length = (stated_length + 3) & ~3u;
    if (frame.take_or_mark(ctx, header_length, pflog_stop) == nullptr)
        return header_length;
    if (ctx->options.print_link_header)
        pflog_header_print(ctx, bytes);

    if (!bsd_family_ip_print(ctx, bytes[1], frame)) {
        if (!ctx->options.print_link_header)
            pflog_header_print(ctx, bytes);
        if (ctx->suppress_default_print == 0)
            ctx->default_print(ctx, frame.p, frame.captured(ctx));
    }
    return header_length;
}
