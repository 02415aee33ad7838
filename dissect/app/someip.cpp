// SOME/IP: the 16-byte message header only; the payload is not decoded.
#include "dissect/app/someip.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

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

// The next n bytes of the message, or " (invalid)" when its length ends
// before them.
const uint8_t* take_held(dissect_context* ctx, pdu_span* message, uint32_t n)
{
    const uint8_t* field = message->take(ctx, n);
    if (field == nullptr)
        print_invalid_marker(ctx);
    return field;
}

} // namespace

void someip_print(dissect_context* ctx, pdu_span header)
{
    ctx->protocol_name = "someip";
    print_protocol_name_upper(ctx);
    if (!header.fits(someip_header_length)) {
        print_invalid_marker(ctx);
        return;
    }
    // Up to the length a take fails only by unwinding; each group of fields
    // is taken where it is printed, so a cut one ends the line there.
    const uint8_t* ids = header.take(ctx, 4);
    const uint16_t message_id = load_be_u16(ids + 2);
    ctx->print(ctx, ", service %u, %s %u", load_be_u16(ids), (message_id & 0x8000) != 0 ? "event" : "method",
               message_id & 0x7fffu);
    const uint32_t length = load_be_u32(header.take(ctx, 4));
    ctx->print(ctx, ", len %u", length);
    // The length counts from the request id on: a message shorter than the
    // rest of the header ends where it says, not where the datagram does.
    pdu_span message = header;
    if (length < message.left)
        message.left = length;
    const uint8_t* request = take_held(ctx, &message, 4);
    if (request == nullptr)
        return;
    ctx->print(ctx, ", client %u, session %u", load_be_u16(request), load_be_u16(request + 2));
    const uint8_t* field = take_held(ctx, &message, 1);
    if (field == nullptr)
        return;
    ctx->print(ctx, ", pver %u", *field);
    if ((field = take_held(ctx, &message, 1)) == nullptr)
        return;
    ctx->print(ctx, ", iver %u", *field);
    if ((field = take_held(ctx, &message, 1)) == nullptr)
        return;
    ctx->print(ctx, ", msgtype %s", value_name_string(someip_message_type_names, "Unknown", *field));
    if ((field = take_held(ctx, &message, 1)) == nullptr)
        return;
    ctx->print(ctx, ", retcode %s\n", value_name_string(someip_return_code_names, "Unknown", *field));
}
