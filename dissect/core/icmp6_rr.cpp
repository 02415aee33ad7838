// ICMPv6 router renumbering (type 138): the header, and for commands the
// match-prefix part and each use-prefix part.
#include "dissect/core/addresses.h"
#include "dissect/core/icmp6_internal.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr value_name rr_code_names[] = {
    {0, ", command"},
    {1, ", result"},
    {255, ", sequence number reset"},
    {0, nullptr},
};

constexpr value_name rr_match_op_names[] = {
    {1, "add"},
    {2, "change"},
    {3, "setglobal"},
    {0, nullptr},
};

constexpr uint32_t header_size = 16;
constexpr uint32_t match_part_size = 24;
constexpr uint32_t use_part_size = 32;

const char* flag(uint8_t flags, uint8_t bit, const char* text)
{
    return (flags & bit) ? text : "";
}

// Command parts go on one line at -v and below, one per line above.
const char* part_separator(const dissect_context* ctx)
{
    return ctx->options.verbose < 2 ? " " : "\n\t";
}

void header_print(dissect_context* ctx, const uint8_t* message)
{
    uint8_t flags = message[9];
    ctx->print(ctx, "[");
    if (flags != 0)
        ctx->print(ctx, "%s%s%s%s%s,", flag(flags, 0x80, "T"), flag(flags, 0x40, "R"), flag(flags, 0x20, "A"),
                   flag(flags, 0x10, "S"), flag(flags, 0x08, "P"));
    ctx->print(ctx, "seg=%u,", message[8]);
    ctx->print(ctx, "maxdelay=%u", load_be_u16(message + 10));
    uint32_t reserved = load_be_u32(message + 12);
    if (reserved != 0)
        ctx->print(ctx, "rsvd=0x%x", reserved);
    ctx->print(ctx, "]");
}

void match_part_print(dissect_context* ctx, const uint8_t* match)
{
    ctx->print(ctx, "%smatch(%s", part_separator(ctx), value_name_string(rr_match_op_names, "#%u", match[0]));
    if (ctx->options.verbose)
        ctx->print(ctx, ",ord=%u,min=%u,max=%u", match[2], match[4], match[5]);
    char text[255];
    if (ipv6_addr_to_text(match + 8, text, sizeof text) != nullptr)
        ctx->print(ctx, ",%s/%u", text, match[3]);
    else
        ctx->print(ctx, ",?/%u", match[3]);
    ctx->print(ctx, ")");
}

void use_part_print(dissect_context* ctx, const uint8_t* use)
{
    ctx->print(ctx, "%suse(", part_separator(ctx));
    uint8_t flags = use[12];
    if (flags != 0)
        ctx->print(ctx, "%s%s,", flag(flags, 0x80, "V"), flag(flags, 0x40, "P"));
    if (ctx->options.verbose) {
        ctx->print(ctx, "mask=0x%x,", use[2]);
        ctx->print(ctx, "raflags=0x%x,", use[3]);
        uint32_t valid = load_be_u32(use + 4);
        uint32_t preferred = load_be_u32(use + 8);
        if (valid == 0xffffffff)
            ctx->print(ctx, "vltime=infty,");
        else
            ctx->print(ctx, "vltime=%u,", valid);
        if (preferred == 0xffffffff)
            ctx->print(ctx, "pltime=infty,");
        else
            ctx->print(ctx, "pltime=%u,", preferred);
    }
    char text[255];
    if (ipv6_addr_to_text(use + 16, text, sizeof text) != nullptr)
        ctx->print(ctx, "%s/%u/%u", text, use[0], use[1]);
    else
        ctx->print(ctx, "?/%u/%u", use[0], use[1]);
    ctx->print(ctx, ")");
}

} // namespace

void router_renumbering_print(dissect_context* ctx, pdu_span message)
{
    if (!message.available(ctx, header_size)) {
        message.print_stop(ctx, header_size);
        return;
    }
    const uint8_t* m = message.p;
    uint8_t code = m[1];
    ctx->print(ctx, "%s", value_name_string(rr_code_names, ", code-#%u", code));
    ctx->print(ctx, ", seq=%u", load_be_u32(m + 4));
    if (ctx->options.verbose)
        header_print(ctx, m);
    if (code != 0)
        return;

    uint64_t end = header_size + match_part_size;
    if (!message.available(ctx, end)) {
        message.print_stop(ctx, end);
        return;
    }
    const uint8_t* match = m + header_size;
    match_part_print(ctx, match);
    int part_length = match[1];
    // The match part's own length leaves no whole number of use parts.
    if ((part_length - 3) % 4 != 0) {
        print_invalid_marker(ctx);
        return;
    }
    int use_parts = (part_length - 3) / 4;
    for (int i = 0; i < use_parts; ++i) {
        const uint8_t* use = m + end;
        end += use_part_size;
        if (!message.available(ctx, end)) {
            message.print_stop(ctx, end);
            return;
        }
        use_part_print(ctx, use);
    }
}
