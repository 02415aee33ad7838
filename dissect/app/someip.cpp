// SOME/IP: the 16-byte message header only; the payload is not decoded.
#include "dissect/app/someip.h"
#include "dissect/core/dissect.h"

namespace
{

constexpr uint32_t someip_header_length = 16;

constexpr value_name someip_message_type_names[] = {
    {0, "REQUEST"},     {1, "REQUEST_NO_RETURN"},     {2, "NOTIFICATION"},     {128, "RESPONSE"},    {129, "ERROR"},
    {32, "TP_REQUEST"}, {33, "TP_REQUEST_NO_RETURN"}, {34, "TP_NOTIFICATION"}, {160, "TP_RESPONSE"}, {161, "TP_ERROR"},
    {0, nullptr},
};

constexpr value_name someip_return_code_names[] = {
    {0, "E_OK"},
    {1, "E_NOT_OK"},
    {2, "E_UNKNOWN_SERVICE"},
    {3, "E_UNKNOWN_METHOD"},
    {4, "E_NOT_READY"},
    {5, "E_NOT_REACHABLE"},
    {6, "E_TIMEOUT"},
    {7, "E_WRONG_PROTOCOL_VERSION"},
    {8, "E_WRONG_INTERFACE_VERSION"},
    {9, "E_MALFORMED_MESSAGE"},
    {10, "E_WRONG_MESSAGE_TYPE"},
    {11, "E_E2E_REPEATED"},
    {12, "E_E2E_WRONG_SEQUENCE"},
    {13, "E_E2E"},
    {14, "E_E2E_NOT_AVAILABLE"},
    {15, "E_E2E_NO_NEW_DATA"},
    {0, nullptr},
};

} // namespace

void someip_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "someip";
    print_protocol_name_upper(ctx);
    if (length < someip_header_length) {
        print_invalid_marker(ctx);
        return;
    }
    uint16_t message_id = fetch_be_u16(ctx, p + 2);
    ctx->print(ctx, ", service %u, %s %u", fetch_be_u16(ctx, p), (message_id & 0x8000) != 0 ? "event" : "method",
               message_id & 0x7fffu);
    ctx->print(ctx, ", len %u", fetch_be_u32(ctx, p + 4));
    ctx->print(ctx, ", client %u, session %u", fetch_be_u16(ctx, p + 8), fetch_be_u16(ctx, p + 10));
    ctx->print(ctx, ", pver %u", fetch_u8(ctx, p + 12));
    ctx->print(ctx, ", iver %u", fetch_u8(ctx, p + 13));
    ctx->print(ctx, ", msgtype %s", value_name_string(someip_message_type_names, "Unknown", fetch_u8(ctx, p + 14)));
    ctx->print(ctx, ", retcode %s\n", value_name_string(someip_return_code_names, "Unknown", fetch_u8(ctx, p + 15)));
}
