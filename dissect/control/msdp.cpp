// MSDP: the type-length-value messages of one TCP segment.
#include "dissect/core/dissect.h"

namespace {

constexpr uint32_t msdp_header_length = 3;
constexpr uint32_t msdp_first_length_limit = 1500;
constexpr uint32_t msdp_long_length = 1400;
constexpr uint32_t msdp_sa_entry_length = 12;
constexpr uint32_t msdp_sa_fixed_length = 8;

void msdp_source_active_print(dissect_context* ctx, const pdu_span& message, bool response)
{
    const uint8_t* tlv = message.p;
    const uint32_t tlv_length = message.left;
    const uint32_t entries = fetch_u8(ctx, tlv + 3);
    ctx->print(ctx, response ? " SA-Response" : " SA");
    ctx->print(ctx, " %u entries", entries);
    const uint32_t data_offset = msdp_sa_entry_length * entries + msdp_sa_fixed_length;
    if (data_offset < tlv_length) {
        ctx->print(ctx, " [w/data]");
        if (ctx->options.verbose >= 2) {
            ctx->print(ctx, " ");
            ip_print(ctx, tlv + data_offset, tlv_length - data_offset);
        }
    }
}

} // namespace

void msdp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "msdp";
    ctx->print(ctx, ": ");
    print_protocol_name(ctx);
    const uint8_t first_type = fetch_u8(ctx, p);
    const uint16_t first_length = fetch_be_u16(ctx, p + 1);
    // Only a segment that starts with a plausible message is decoded.
    if (first_type < 1 || first_type > 7 || first_length < msdp_header_length ||
        first_length > msdp_first_length_limit) {
        print_truncation_marker(ctx);
        return;
    }
    pdu_span messages{p, length};
    pdu_span message;
    while (messages.left > 0) {
        // The header is read before its length is held to what is left.
        const uint8_t type = fetch_u8(ctx, messages.p);
        const uint16_t tlv_length = fetch_be_u16(ctx, messages.p + 1);
        if (tlv_length > msdp_long_length || ctx->options.verbose)
            ctx->print(ctx, " [len %u]", tlv_length);
        if (tlv_length < msdp_header_length || !messages.sub(tlv_length, &message)) {
            print_truncation_marker(ctx);
            return;
        }
        switch (type) {
        case 1:
        case 3:
            msdp_source_active_print(ctx, message, type == 3);
            break;
        case 2:
            ctx->print(ctx, " SA-Request");
            ctx->print(ctx, " for %s", fetch_ipaddr_string(ctx, message.p + 4));
            break;
        case 4:
            ctx->print(ctx, " Keepalive");
            if (tlv_length != msdp_header_length)
                ctx->print(ctx, "[len=%u] ", tlv_length);
            break;
        case 5:
            ctx->print(ctx, " Notification");
            break;
        default:
            ctx->print(ctx, " [type=%u len=%u]", type, tlv_length);
            break;
        }
    }
}
