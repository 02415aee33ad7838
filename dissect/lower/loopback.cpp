// Ethernet configuration-testing (loopback) frames: a skip count, then the
// message for this station.
#include "dissect/lower/loopback.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint16_t loopback_reply = 1;
constexpr uint16_t loopback_forward_data = 2;

constexpr value_name loopback_function_names[] = {
    {loopback_reply, "Reply"},
    {loopback_forward_data, "Forward Data"},
    {0, nullptr},
};

void loopback_data_print(dissect_context* ctx, const pdu_span& data)
{
    ctx->print(ctx, ", data (%u octets)", data.left);
    field_require(ctx, data.p, data.left);
}

void loopback_message_print(dissect_context* ctx, pdu_span s)
{
    uint16_t function = 0;
    if (!s.read_le_u16(ctx, &function)) {
        print_invalid_end(ctx, s.p, s.left);
        return;
    }
    ctx->print(ctx, ", %s", value_name_string(loopback_function_names, " invalid (%u)", function));

    switch (function) {
    case loopback_reply: {
        uint16_t receipt = 0;
        if (!s.read_le_u16(ctx, &receipt)) {
            print_invalid_end(ctx, s.p, s.left);
            return;
        }
        ctx->print(ctx, ", receipt number %u", receipt);
        loopback_data_print(ctx, s);
        break;
    }
    case loopback_forward_data: {
        const uint8_t* address = s.take(ctx, 6);
        if (address == nullptr) {
            print_invalid_end(ctx, s.p, s.left);
            return;
        }
        ctx->print(ctx, ", forwarding address %s", etheraddr_string(ctx, address));
        loopback_data_print(ctx, s);
        break;
    }
    default:
        field_require(ctx, s.p, s.left);
        break;
    }
}

} // namespace

void loopback_print(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "loopback";
    ctx->print(ctx, "Loopback");
    uint16_t skip_count = 0;
    if (!s.read_le_u16(ctx, &skip_count)) {
        print_invalid_end(ctx, s.p, s.left);
        return;
    }
    ctx->print(ctx, ", skipCount %u", skip_count);
    if (skip_count % 8 != 0)
        ctx->print(ctx, " (bogus)");
    if (s.take(ctx, skip_count) == nullptr) {
        print_invalid_end(ctx, s.p, s.left);
        return;
    }
    loopback_message_print(ctx, s);
}
