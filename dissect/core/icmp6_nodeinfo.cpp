// ICMPv6 node information queries and replies (types 139 and 140), with the
// earlier draft forms told apart by their size.
#include "dissect/core/addresses.h"
#include "dissect/core/icmp6_internal.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr value_name node_info_qtype_names[] = {
    {0, "noop"}, {1, "supported qtypes"}, {2, "DNS name"}, {3, "node addresses"}, {0, nullptr},
};

constexpr uint8_t query_type = 139;
constexpr uint8_t reply_type = 140;
constexpr uint32_t fixed_size = 16;

const char* letter(uint16_t flags, uint16_t bit, const char* text)
{
    return (flags & bit) ? text : "";
}

// The letters of the node-addresses flags; T only exists in replies.
void address_flags_print(dissect_context* ctx, uint16_t flags, bool reply)
{
    ctx->print(ctx, " [%s%s%s%s%s%s%s]", letter(flags, 0x40, "a"), letter(flags, 0x20, "G"), letter(flags, 0x10, "S"),
               letter(flags, 0x08, "L"), letter(flags, 0x04, "C"), letter(flags, 0x02, "A"),
               reply ? letter(flags, 0x01, "T") : "");
}

void qtypes_flags_print(dissect_context* ctx, uint16_t flags)
{
    if (flags != 0)
        ctx->print(ctx, " [%s]", letter(flags, 0x0001, "C"));
}

// A name sent as one counted label filling the message, as an early draft
// did, is printed as its bytes.
void draft_name_print(dissect_context* ctx, const uint8_t* p, const uint8_t* end)
{
    if (ctx->options.verbose)
        ctx->print(ctx, ", 03 draft");
    ctx->print(ctx, ", \"");
    for (; p < end; ++p)
        print_escaped_char(ctx, fetch_u8(ctx, p));
    ctx->print(ctx, "\"");
}

void query_print(dissect_context* ctx, const uint8_t* message, uint32_t size, const uint8_t* end)
{
    if (size == 12) {
        ctx->print(ctx, " who-are-you request");
        return;
    }
    ctx->print(ctx, " node information query");
    if (!field_available(ctx, message, fixed_size)) {
        print_cut_or_invalid(ctx, message, fixed_size);
        return;
    }
    uint8_t subject = message[1];
    uint16_t qtype = load_be_u16(message + 4);
    uint16_t flags = load_be_u16(message + 6);
    ctx->print(ctx, " (%s", value_name_string(node_info_qtype_names, "unknown", qtype));
    if (qtype == 1)
        qtypes_flags_print(ctx, flags);
    else if (qtype == 3 && flags != 0)
        address_flags_print(ctx, flags, false);
    if (qtype == 0 || qtype == 1) {
        if (size != fixed_size && ctx->options.verbose)
            ctx->print(ctx, ", invalid len");
        ctx->print(ctx, ")");
        return;
    }
    if (size == fixed_size) {
        ctx->print(ctx, ", 03 draft)");
        return;
    }
    switch (subject) {
    case 0:
        if (field_available(ctx, message, 32)) {
            if (size == 32)
                ctx->print(ctx, ", subject=%s", ip6addr_string(ctx, message + 16));
            else if (ctx->options.verbose)
                ctx->print(ctx, ", invalid subject len");
        }
        break;
    case 1:
        ctx->print(ctx, ", subject=DNS name");
        if (fetch_u8(ctx, message + 16) == size - 17)
            draft_name_print(ctx, message + 17, end);
        else
            node_info_name_print(ctx, message + 16, end);
        break;
    case 2:
        if (field_available(ctx, message, 20)) {
            if (size == 20)
                ctx->print(ctx, ", subject=%s", ipaddr_string(ctx, message + 16));
            else if (ctx->options.verbose)
                ctx->print(ctx, ", invalid subject len");
        }
        break;
    default:
        ctx->print(ctx, ", unknown subject");
        break;
    }
    ctx->print(ctx, ")");
}

void reply_data_print(dissect_context* ctx, const uint8_t* message, uint32_t size, const uint8_t* end)
{
    uint16_t qtype = load_be_u16(message + 4);
    uint16_t flags = load_be_u16(message + 6);
    switch (qtype) {
    case 0:
        ctx->print(ctx, "noop");
        if (size != fixed_size && ctx->options.verbose)
            ctx->print(ctx, ", invalid length");
        break;
    case 1:
        ctx->print(ctx, "supported qtypes");
        qtypes_flags_print(ctx, flags);
        break;
    case 2:
        ctx->print(ctx, "DNS name");
        if (fetch_u8(ctx, message + 20) == size - 21)
            draft_name_print(ctx, message + 21, end);
        else
            node_info_name_print(ctx, message + 20, end);
        if (flags & 0x0001)
            ctx->print(ctx, " [TTL=%u]", fetch_be_u32(ctx, message + 16));
        break;
    case 3:
        ctx->print(ctx, "node addresses");
        for (uint32_t offset = fixed_size; size >= 20 && offset <= size - 20; offset += 20) {
            uint32_t ttl = fetch_be_u32(ctx, message + offset);
            ctx->print(ctx, " %s(%u)", fetch_ip6addr_string(ctx, message + offset + 4), ttl);
        }
        if (flags != 0)
            address_flags_print(ctx, flags, true);
        break;
    default:
        ctx->print(ctx, "unknown");
        break;
    }
}

void reply_print(dissect_context* ctx, const uint8_t* message, uint32_t length, uint32_t size, const uint8_t* end)
{
    if (!field_available(ctx, message, fixed_size)) {
        print_cut_or_invalid(ctx, message, fixed_size);
        return;
    }
    // A reply is only read when it is captured whole.
    if (size < length) {
        print_truncation_marker(ctx);
        return;
    }
    ctx->print(ctx, " node information reply (");
    uint8_t code = message[1];
    bool separator_due = false;
    if (code == 0) {
        if (ctx->options.verbose) {
            ctx->print(ctx, "success");
            separator_due = true;
        }
    } else if (code == 1 || code == 2) {
        ctx->print(ctx, code == 1 ? "refused" : "unknown");
        if (size != fixed_size && ctx->options.verbose)
            ctx->print(ctx, ", invalid length");
        separator_due = true;
    }
    if (code != 0) {
        ctx->print(ctx, ")");
        return;
    }
    if (separator_due)
        ctx->print(ctx, ", ");
    reply_data_print(ctx, message, size, end);
    ctx->print(ctx, ")");
}

} // namespace

void node_info_name_print(dissect_context* ctx, const uint8_t* p, const uint8_t* end)
{
    ctx->print(ctx, ", \"");
    while (p < end) {
        uint8_t label = fetch_u8(ctx, p++);
        auto left = static_cast<size_t>(end - p);
        if (label != 0) {
            if (label > left) {
                ctx->print(ctx, "???");
                break;
            }
            for (const uint8_t* stop = p + label; p < stop; ++p)
                print_escaped_char(ctx, fetch_u8(ctx, p));
            if (end - p >= 2 && fetch_u8(ctx, p) != 0)
                ctx->print(ctx, ".");
            continue;
        }
        if (left == 0)
            ctx->print(ctx, ".");
        else if (left != 1 || fetch_u8(ctx, p) != 0)
            ctx->print(ctx, "???");
        break;
    }
    ctx->print(ctx, "\"");
}

void node_info_print(dissect_context* ctx, uint32_t length, const uint8_t* message, const uint8_t* end)
{
    if (end < message)
        return;
    auto size = static_cast<uint32_t>(end - message);
    uint8_t type = fetch_u8(ctx, message);
    if (type == query_type)
        query_print(ctx, message, size, end);
    else if (type == reply_type)
        reply_print(ctx, message, length, size, end);
}
