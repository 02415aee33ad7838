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
void draft_name_print(dissect_context* ctx, pdu_span name)
{
    if (ctx->options.verbose)
        ctx->print(ctx, ", 03 draft");
    ctx->print(ctx, ", \"");
    print_escaped_run(ctx, name.p, name.left);
    ctx->print(ctx, "\"");
}

// The message's first n bytes: false after the marker or " (invalid)".
bool part_present(dissect_context* ctx, pdu_span message, uint64_t n)
{
    if (message.available(ctx, n))
        return true;
    message.print_stop(ctx, n);
    return false;
}

// The whole message; a first fragment never holds it, as the message goes on
// past the fragment's end.
bool whole_present(dissect_context* ctx, pdu_span message)
{
    return part_present(ctx, message, message.ends_with_message() ? message.left : uint64_t{message.left} + 1);
}

// Whether the message may be n bytes long: in a first fragment it is only
// known to be longer than the fragment holds.
bool size_may_be(pdu_span message, uint32_t n)
{
    return message.ends_with_message() ? n == message.left : n > message.left;
}

// The name from `offset` to the end of `message`, whose bytes are captured: a
// counted label filling the rest, or labels.
void name_print(dissect_context* ctx, pdu_span message, uint32_t offset)
{
    const pdu_span name{message.p + offset, message.left - offset};
    if (message.p[offset] == name.left - 1)
        draft_name_print(ctx, {name.p + 1, name.left - 1});
    else
        node_info_name_print(ctx, name);
}

// The draft forms are told apart by the query's size. A read past what is
// captured ends with the marker, so that a cut query never takes another
// form's text. A first fragment's query is taken for none of the draft
// forms, and a subject its length may still hold is read up to the marker.
void query_print(dissect_context* ctx, pdu_span message)
{
    const uint32_t size = message.left;
    if (size == 12 && message.ends_with_message()) {
        ctx->print(ctx, " who-are-you request");
        return;
    }
    ctx->print(ctx, " node information query");
    if (!part_present(ctx, message, fixed_size))
        return;
    const uint8_t* m = message.p;
    uint8_t subject = m[1];
    uint16_t qtype = load_be_u16(m + 4);
    uint16_t flags = load_be_u16(m + 6);
    ctx->print(ctx, " (%s", value_name_string(node_info_qtype_names, "unknown", qtype));
    if (qtype == 1)
        qtypes_flags_print(ctx, flags);
    else if (qtype == 3 && flags != 0)
        address_flags_print(ctx, flags, false);
    if (qtype == 0 || qtype == 1) {
        if (!size_may_be(message, fixed_size) && ctx->options.verbose)
            ctx->print(ctx, ", invalid len");
        ctx->print(ctx, ")");
        return;
    }
    if (size == fixed_size && message.ends_with_message()) {
        ctx->print(ctx, ", 03 draft)");
        return;
    }
    switch (subject) {
    case 0:
        if (size_may_be(message, 32)) {
            if (!part_present(ctx, message, 32))
                return;
            ctx->print(ctx, ", subject=%s", ip6addr_string(ctx, m + 16));
        } else if ((size > 32 || !message.ends_with_message()) && ctx->options.verbose) {
            ctx->print(ctx, ", invalid subject len");
        }
        break;
    case 1:
        ctx->print(ctx, ", subject=DNS name");
        // The name is read whole or not at all.
        if (!whole_present(ctx, message))
            return;
        name_print(ctx, message, 16);
        break;
    case 2:
        if (size_may_be(message, 20)) {
            if (!part_present(ctx, message, 20))
                return;
            ctx->print(ctx, ", subject=%s", ipaddr_string(ctx, m + 16));
        } else if ((size > 20 || !message.ends_with_message()) && ctx->options.verbose) {
            ctx->print(ctx, ", invalid subject len");
        }
        break;
    default:
        ctx->print(ctx, ", unknown subject");
        break;
    }
    ctx->print(ctx, ")");
}

// `message` is the whole reply, captured.
void reply_data_print(dissect_context* ctx, pdu_span message)
{
    const uint8_t* m = message.p;
    const uint32_t size = message.left;
    uint16_t qtype = load_be_u16(m + 4);
    uint16_t flags = load_be_u16(m + 6);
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
        // The TTL and the name's first byte: a reply shorter ends malformed.
        (void)message.at(ctx, 20, 1);
        name_print(ctx, message, 20);
        if (flags & 0x0001)
            ctx->print(ctx, " [TTL=%u]", load_be_u32(m + 16));
        break;
    case 3:
        ctx->print(ctx, "node addresses");
        for (uint32_t offset = fixed_size; size >= 20 && offset <= size - 20; offset += 20) {
            uint32_t ttl = load_be_u32(m + offset);
            ctx->print(ctx, " %s(%u)", ip6addr_string(ctx, m + offset + 4), ttl);
        }
        if (flags != 0)
            address_flags_print(ctx, flags, true);
        break;
    default:
        ctx->print(ctx, "unknown");
        break;
    }
}

void reply_print(dissect_context* ctx, pdu_span message)
{
    // A reply is only read when it is captured whole.
    if (!part_present(ctx, message, fixed_size) || !whole_present(ctx, message))
        return;
    ctx->print(ctx, " node information reply (");
    uint8_t code = message.p[1];
    bool separator_due = false;
    if (code == 0) {
        if (ctx->options.verbose) {
            ctx->print(ctx, "success");
            separator_due = true;
        }
    } else if (code == 1 || code == 2) {
        ctx->print(ctx, code == 1 ? "refused" : "unknown");
        if (message.left != fixed_size && ctx->options.verbose)
            ctx->print(ctx, ", invalid length");
        separator_due = true;
    }
    if (code != 0) {
        ctx->print(ctx, ")");
        return;
    }
    if (separator_due)
        ctx->print(ctx, ", ");
    reply_data_print(ctx, message);
    ctx->print(ctx, ")");
}

} // namespace

void node_info_name_print(dissect_context* ctx, pdu_span name)
{
    // Only captured bytes are handed here.
    ctx->print(ctx, ", \"");
    uint8_t label;
    while (name.read_u8(ctx, &label)) {
        if (label != 0) {
            const uint8_t* text = name.take(ctx, label);
            if (text == nullptr) {
                ctx->print(ctx, "???");
                break;
            }
            print_escaped_run(ctx, text, label);
            if (name.left >= 2 && name.p[0] != 0)
                ctx->print(ctx, ".");
            continue;
        }
        if (name.left == 0)
            ctx->print(ctx, ".");
        else if (name.left != 1 || name.p[0] != 0)
            ctx->print(ctx, "???");
        break;
    }
    ctx->print(ctx, "\"");
}

void node_info_print(dissect_context* ctx, pdu_span message)
{
    // The caller has read the type byte.
    const uint8_t type = message.p[0];
    if (type == query_type)
        query_print(ctx, message);
    else if (type == reply_type)
        reply_print(ctx, message);
}
