// RPL control messages (ICMPv6 type 155): the message name and, under -v,
// the base objects of DIO, DAO and DAO-ACK with their options.
#include "dissect/core/addresses.h"
#include "dissect/core/dumps.h"
#include "dissect/core/icmp6_internal.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr value_name rpl_mop_names[] = {
    {0, "nonstoring"}, {1, "storing"}, {2, "nonstoring-multicast"}, {3, "storing-multicast"}, {0, nullptr},
};

constexpr value_name rpl_option_names[] = {
    {0, "pad1"},      {1, "padN"},        {2, "metrics"},    {3, "routinginfo"},   {4, "config"},
    {5, "rpltarget"}, {6, "transitinfo"}, {8, "destprefix"}, {9, "rpltargetdesc"}, {0, nullptr},
};

constexpr size_t dio_base_size = 24;
constexpr uint32_t dodag_id_size = 16;

// What the DAO and its acknowledgement share: where the DODAG id flag sits,
// how much must be captured and what a short message says.
struct dest_adv_layout {
    uint32_t required;
    uint8_t dodag_id_flag;
    const char* too_short; // the marker's name for a length too short
};

// Prints the DODAG id (or "<elided>") into `id`; false when the message
// ended here. The options follow the id.
bool dest_adv_common(dissect_context* ctx, pdu_span message, const dest_adv_layout& layout, const char** id,
                     pdu_span* options)
{
    const span_stop too_short{.marker_name = layout.too_short, .marks_declared_end = true};
    // The capture is asked before the length, as the message always has been.
    if (!undeclared_span(message.p).has_or_mark(ctx, layout.required))
        return false;
    const uint8_t* base = message.take_or_mark(ctx, 4, too_short);
    if (base == nullptr)
        return false;
    *id = "<elided>";
    if (base[1] & layout.dodag_id_flag) {
        if (!undeclared_span(message.p).has_or_mark(ctx, dodag_id_size))
            return false;
        const uint8_t* address = message.take_or_mark(ctx, dodag_id_size, too_short);
        if (address == nullptr)
            return false;
        *id = ip6addr_string(ctx, address);
    }
    *options = message;
    return true;
}

} // namespace

// The options run to the message's end, past a first fragment's end too.
void rpl_option_list_print(dissect_context* ctx, pdu_span s)
{
    while (s.may_hold(1)) {
        const uint8_t type = *s.take(ctx, 1); // left > 0: it fails only by unwinding
        if (type == 0) {
            ctx->print(ctx, " opt:pad1");
            continue;
        }
        uint8_t option_length;
        if (!s.read_u8(ctx, &option_length)) {
            print_invalid_marker(ctx);
            return;
        }
        ctx->print(ctx, " opt:%s len:%u ", value_name_string(rpl_option_names, "subopt:%u", type), option_length + 2u);
        pdu_span body;
        if (!s.sub(option_length, &body)) {
            print_invalid_marker(ctx);
            return;
        }
        if (!body.has_or_mark(ctx, body.left))
            return;
        if (ctx->options.verbose > 2)
            print_hex_dump(ctx, " ", body.p, body.left);
    }
}

void rpl_info_object_print(dissect_context* ctx, pdu_span object)
{
    const uint32_t length = object.left;
    pdu_span fixed;
    if (!object.sub(dio_base_size, &fixed)) {
        ctx->print(ctx, " [%s %u %s %zu]", "length", length, "<", dio_base_size);
        print_invalid_marker(ctx);
        return;
    }
    // Within the base object a take fails only by unwinding; each field is
    // taken alone, as a cut one is judged cut or malformed by where it ends.
    const uint8_t instance = *fixed.take(ctx, 1);
    (void)fixed.skip(1); // version
    const uint16_t rank = load_be_u16(fixed.take(ctx, 2));
    const uint8_t mode = *fixed.take(ctx, 1);
    const uint8_t sequence = *fixed.take(ctx, 1);
    (void)fixed.skip(2); // flags and reserved
    const char* dodag_id = ip6addr_string(ctx, fixed.take(ctx, dodag_id_size));
    ctx->print(ctx, " [dagid:%s,seq:%u,instance:%u,rank:%u,%smop:%s,prf:%u]", dodag_id, sequence, instance, rank,
               (mode & 0x80) ? "grounded," : "", value_name_string(rpl_mop_names, "mop%u", (mode >> 3) & 7), mode & 7u);
    if (ctx->options.verbose > 1)
        rpl_option_list_print(ctx, object);
}

void rpl_dest_adv_print(dissect_context* ctx, pdu_span message)
{
    const uint8_t* base = message.p;
    static constexpr dest_adv_layout layout{20, 0x40, "length too short"};
    const char* id;
    pdu_span options;
    if (!dest_adv_common(ctx, message, layout, &id, &options))
        return;
    uint8_t flags = base[1];
    ctx->print(ctx, " [dagid:%s,seq:%u,instance:%u%s%s,flags:%02x]", id, base[3], base[0], (flags & 0x80) ? ",acK" : "",
               (flags & 0x40) ? ",Dagid" : "", flags);
    if (ctx->options.verbose > 1)
        rpl_option_list_print(ctx, options);
}

void rpl_dest_adv_ack_print(dissect_context* ctx, pdu_span message)
{
    const uint8_t* base = message.p;
    static constexpr dest_adv_layout layout{4, 0x80, "dao-length too short"};
    const char* id;
    pdu_span options;
    if (!dest_adv_common(ctx, message, layout, &id, &options))
        return;
    ctx->print(ctx, " [dagid:%s,seq:%u,instance:%u,status:%u]", id, base[2], base[0], base[3]);
    if (ctx->options.verbose > 1)
        rpl_option_list_print(ctx, options);
}

void rpl_message_print(dissect_context* ctx, uint8_t code, pdu_span base)
{
    if (code & 0x80) {
        ctx->print(ctx, ", (SEC) [worktodo]");
        return;
    }
    ctx->print(ctx, ", (CLR)");
    switch (code) {
    case 0:
        ctx->print(ctx, "DODAG Information Solicitation");
        break;
    case 1:
        ctx->print(ctx, "DODAG Information Object");
        if (ctx->options.verbose)
            rpl_info_object_print(ctx, base);
        break;
    case 2:
        ctx->print(ctx, "Destination Advertisement Object");
        if (ctx->options.verbose)
            rpl_dest_adv_print(ctx, base);
        break;
    case 3:
        ctx->print(ctx, "Destination Advertisement Object Ack");
        if (ctx->options.verbose)
            rpl_dest_adv_ack_print(ctx, base);
        break;
    default:
        ctx->print(ctx, "RPL message, unknown code %u", code);
        break;
    }
}
