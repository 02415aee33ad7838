// RPL control messages (ICMPv6 type 155): the message name and, under -v,
// the base objects of DIO, DAO and DAO-ACK with their options.
#include "dissect/core/icmp6_internal.h"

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
bool dest_adv_common(dissect_context* ctx, const uint8_t* base, uint32_t length, const dest_adv_layout& layout,
                     const char** id, const uint8_t** options, uint32_t* options_length)
{
    // The capture is asked before the length, as the message always has been.
    if (!field_available(ctx, base, layout.required)) {
        print_cut_or_invalid(ctx, base, layout.required);
        return false;
    }
    if (length < 4) {
        print_truncation_marker_named(ctx, layout.too_short);
        return false;
    }
    *id = "<elided>";
    *options = base + 4;
    *options_length = length - 4;
    if (base[1] & layout.dodag_id_flag) {
        if (!field_available(ctx, base + 4, dodag_id_size)) {
            print_cut_or_invalid(ctx, base + 4, dodag_id_size);
            return false;
        }
        if (length - 4 < dodag_id_size) {
            print_truncation_marker_named(ctx, layout.too_short);
            return false;
        }
        *id = ip6addr_string(ctx, base + 4);
        *options = base + 4 + dodag_id_size;
        *options_length = length - 4 - dodag_id_size;
    }
    return true;
}

} // namespace

void rpl_option_list_print(dissect_context* ctx, const uint8_t* options, uint32_t length)
{
    pdu_span s{options, length};
    while (s.left > 0) {
        const uint8_t* option = s.p;
        uint8_t type = fetch_u8(ctx, option);
        if (type == 0) {
            ctx->print(ctx, " opt:pad1");
            (void)s.skip(1); // left > 0
            continue;
        }
        if (!s.fits(2)) {
            print_invalid_marker(ctx);
            return;
        }
        uint8_t option_length = fetch_u8(ctx, option + 1);
        uint32_t whole = option_length + 2u;
        ctx->print(ctx, " opt:%s len:%u ", value_name_string(rpl_option_names, "subopt:%u", type), whole);
        if (!s.fits(whole)) {
            print_invalid_marker(ctx);
            return;
        }
        if (!s.available(ctx, whole)) {
            print_cut_or_invalid(ctx, option, whole);
            return;
        }
        if (ctx->options.verbose > 2)
            print_hex_dump(ctx, " ", option + 2, option_length);
        (void)s.skip(whole); // checked by available() above
    }
}

void rpl_info_object_print(dissect_context* ctx, const uint8_t* base, uint32_t length)
{
    if (length < dio_base_size) {
        ctx->print(ctx, " [%s %u %s %zu]", "length", length, "<", dio_base_size);
        print_invalid_marker(ctx);
        return;
    }
    uint8_t instance = fetch_u8(ctx, base);
    uint16_t rank = fetch_be_u16(ctx, base + 2);
    uint8_t mode = fetch_u8(ctx, base + 4);
    uint8_t sequence = fetch_u8(ctx, base + 5);
    const char* dodag_id = fetch_ip6addr_string(ctx, base + 8);
    ctx->print(ctx, " [dagid:%s,seq:%u,instance:%u,rank:%u,%smop:%s,prf:%u]", dodag_id, sequence, instance, rank,
               (mode & 0x80) ? "grounded," : "", value_name_string(rpl_mop_names, "mop%u", (mode >> 3) & 7), mode & 7u);
    if (ctx->options.verbose > 1)
        rpl_option_list_print(ctx, base + dio_base_size, length - dio_base_size);
}

void rpl_dest_adv_print(dissect_context* ctx, const uint8_t* base, uint32_t length)
{
    static constexpr dest_adv_layout layout{20, 0x40, "length too short"};
    const char* id;
    const uint8_t* options;
    uint32_t options_length;
    if (!dest_adv_common(ctx, base, length, layout, &id, &options, &options_length))
        return;
    uint8_t flags = base[1];
    ctx->print(ctx, " [dagid:%s,seq:%u,instance:%u%s%s,flags:%02x]", id, base[3], base[0], (flags & 0x80) ? ",acK" : "",
               (flags & 0x40) ? ",Dagid" : "", flags);
    if (ctx->options.verbose > 1)
        rpl_option_list_print(ctx, options, options_length);
}

void rpl_dest_adv_ack_print(dissect_context* ctx, const uint8_t* base, uint32_t length)
{
    static constexpr dest_adv_layout layout{4, 0x80, "dao-length too short"};
    const char* id;
    const uint8_t* options;
    uint32_t options_length;
    if (!dest_adv_common(ctx, base, length, layout, &id, &options, &options_length))
        return;
    ctx->print(ctx, " [dagid:%s,seq:%u,instance:%u,status:%u]", id, base[2], base[0], base[3]);
    if (ctx->options.verbose > 1)
        rpl_option_list_print(ctx, options, options_length);
}

void rpl_message_print(dissect_context* ctx, uint8_t code, const uint8_t* base, uint32_t length)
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
            rpl_info_object_print(ctx, base, length);
        break;
    case 2:
        ctx->print(ctx, "Destination Advertisement Object");
        if (ctx->options.verbose)
            rpl_dest_adv_print(ctx, base, length);
        break;
    case 3:
        ctx->print(ctx, "Destination Advertisement Object Ack");
        if (ctx->options.verbose)
            rpl_dest_adv_ack_print(ctx, base, length);
        break;
    default:
        ctx->print(ctx, "RPL message, unknown code %u", code);
        break;
    }
}
