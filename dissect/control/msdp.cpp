// MSDP: the type-length-value messages of one TCP segment.
#include "dissect/control/msdp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/ip.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint32_t msdp_header_length = 3;
constexpr uint32_t msdp_first_length_limit = 1500;
constexpr uint32_t msdp_long_length = 1400;
constexpr uint32_t msdp_sa_entry_length = 12;
constexpr uint32_t msdp_sa_fixed_length = 8;

void msdp_source_active_print(dissect_context* ctx, pdu_span message, bool response)
{
    const uint8_t* tlv = message.p;
    const uint32_t tlv_length = message.left;
    // The count is asked of the capture before the name prints.
    uint8_t entries = 0;
    const bool counted = message.skip(msdp_header_length) && message.read_u8(ctx, &entries);
    ctx->print(ctx, response ? " SA-Response" : " SA");
    if (!counted) {
        print_invalid_marker(ctx);
        return;
    }
    ctx->print(ctx, " %u entries", entries);
    const uint32_t data_offset = msdp_sa_entry_length * entries + msdp_sa_fixed_length;
    if (data_offset < tlv_length) {
        ctx->print(ctx, " [w/data]");
        if (ctx->options.verbose >= 2) {
            ctx->print(ctx, " ");
            // The carried packet ends with the message, whatever its own length says.
            print_narrowed(ctx, tlv, tlv_length, [&] { ip_print(ctx, {tlv + data_offset, tlv_length - data_offset}); });
        }
    }
}

} // namespace

void msdp_print(dissect_context* ctx, pdu_span messages)
{
    ctx->protocol_name = "msdp";
    ctx->print(ctx, ": ");
    print_protocol_name(ctx);
    // Only a segment that starts with a plausible message is decoded.
    pdu_span first = messages;
    const uint8_t* first_header = first.take(ctx, msdp_header_length);
    if (first_header == nullptr || first_header[0] < 1 || first_header[0] > 7 ||
        load_be_u16(first_header + 1) < msdp_header_length || load_be_u16(first_header + 1) > msdp_first_length_limit) {
        print_truncation_marker(ctx);
        return;
    }
    pdu_span message;
    while (messages.items_left(ctx)) {
        // A message the segment cuts, its header or its rest, goes on in the
        // next segment. A whole header is read before its length is held to
        // what is left.
        pdu_span header = messages;
        if (!header.fits(msdp_header_length)) {
            print_truncation_marker(ctx);
            return;
        }
        // Within the header a take fails only by unwinding; the message is
        // cut from `messages`, header and all.
        const uint8_t type = *header.take(ctx, 1);
        const uint16_t tlv_length = load_be_u16(header.take(ctx, 2));
        if (tlv_length > msdp_long_length || ctx->options.verbose)
            ctx->print(ctx, " [len %u]", tlv_length);
        // A length that cannot hold its own header is no cut message.
        if (tlv_length < msdp_header_length) {
            print_invalid_marker(ctx);
            return;
        }
        if (!messages.sub(tlv_length, &message)) {
            print_truncation_marker(ctx);
            return;
        }
        switch (type) {
        case 1:
        case 3:
            msdp_source_active_print(ctx, message, type == 3);
            break;
        case 2: {
            ctx->print(ctx, " SA-Request");
            // The group lies after a reserved byte; one the message's length
            // leaves out is not read from the next message.
            const uint8_t* group = message.skip(msdp_header_length + 1) ? message.take(ctx, 4) : nullptr;
            if (group == nullptr)
                print_invalid_marker(ctx);
            else
                ctx->print(ctx, " for %s", ipaddr_string(ctx, group));
            break;
        }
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
