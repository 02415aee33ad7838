// Ethernet configuration-testing (loopback) frames: a skip count, then the
// message for this station.
#include "dissect/core/dissect.h"

namespace {

constexpr uint16_t loopback_reply = 1;
constexpr uint16_t loopback_forward_data = 2;

constexpr value_name loopback_function_names[] = {
    {loopback_reply, "Reply"},
    {loopback_forward_data, "Forward Data"},
    {0, nullptr},
};

void loopback_data_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->print(ctx, ", data (%u octets)", length);
    field_require(ctx, p, length);
}

void loopback_message_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    if (length < 2) {
        print_invalid_end(ctx, p, length);
        return;
    }
    const uint16_t function = fetch_le_u16(ctx, p);
    ctx->print(ctx, ", %s", value_name_string(loopback_function_names, " invalid (%u)", function));
    p += 2;
    length -= 2;

    switch (function) {
    case loopback_reply:
        if (length < 2) {
            print_invalid_end(ctx, p, length);
            return;
        }
        ctx->print(ctx, ", receipt number %u", fetch_le_u16(ctx, p));
        loopback_data_print(ctx, p + 2, length - 2);
        break;
    case loopback_forward_data:
        if (length < 6) {
            print_invalid_end(ctx, p, length);
            return;
        }
        ctx->print(ctx, ", forwarding address %s", fetch_etheraddr_string(ctx, p));
        loopback_data_print(ctx, p + 6, length - 6);
        break;
    default:
        field_require(ctx, p, length);
        break;
    }
}

} // namespace

void loopback_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "loopback";
    ctx->print(ctx, "Loopback");
    if (length < 2) {
        print_invalid_end(ctx, p, length);
        return;
    }
    const uint16_t skip_count = fetch_le_u16(ctx, p);
    ctx->print(ctx, ", skipCount %u", skip_count);
    if (skip_count % 8 != 0)
        ctx->print(ctx, " (bogus)");
    p += 2;
    length -= 2;
    if (skip_count > length) {
        print_invalid_end(ctx, p, length);
        return;
    }
    field_require(ctx, p, skip_count);
    loopback_message_print(ctx, p + skip_count, length - skip_count);
}
