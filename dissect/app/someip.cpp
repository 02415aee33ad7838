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

void someip_print(dissect_context* ctx, pdu_span header)
{
    ctx->protocol_name = "someip";
    print_protocol_name_upper(ctx);
    if (!header.fits(someip_header_length)) {
        print_invalid_marker(ctx);
        return;
    }
    // Within the header a take fails only by unwinding; each group of fields
    // is taken where it is printed, so a cut one ends the line there.
    const uint8_t* ids = header.take(ctx, 4);
    const uint16_t message_id = load_be_u16(ids + 2);
    ctx->print(ctx, ", service %u, %s %u", load_be_u16(ids), (message_id & 0x8000) != 0 ? "event" : "method",
               message_id & 0x7fffu);
    const uint32_t length = load_be_u32(header.take(ctx, 4));
    ctx->print(ctx, ", len %u", length);
    // The length counts from the request id on; fields past it are not the
    // message's. A length beyond the datagram leaves the datagram's end.
    pdu_span message;
    if (!header.sub(length < header.left ? length : header.left, &message))
        return print_invalid_marker(ctx);
    const uint8_t* request = message.take(ctx, 4);
    if (request == nullptr)
        return print_invalid_marker(ctx);
    ctx->print(ctx, ", client %u, session %u", load_be_u16(request), load_be_u16(request + 2));
    const uint8_t* version = message.take(ctx, 1);
    if (version == nullptr)
        return print_invalid_marker(ctx);
    ctx->print(ctx, ", pver %u", *version);
    if ((version = message.take(ctx, 1)) == nullptr)
        return print_invalid_marker(ctx);
    ctx->print(ctx, ", iver %u", *version);
    const uint8_t* type = message.take(ctx, 1);
    if (type == nullptr)
        return print_invalid_marker(ctx);
    ctx->print(ctx, ", msgtype %s", value_name_string(someip_message_type_names, "Unknown", *type));
    const uint8_t* code = message.take(ctx, 1);
    if (code == nullptr)
        return print_invalid_marker(ctx);
    ctx->print(ctx, ", retcode %s\n", value_name_string(someip_return_code_names, "Unknown", *code));
}
