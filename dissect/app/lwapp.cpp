// LWAPP: the transport header of the control and data channels, and the
// message headers of the control channel. Bodies and tunnelled 802.11 frames
// are not decoded.
#include "dissect/app/lwapp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr uint32_t lwapp_transport_header_length = 6;
constexpr uint32_t lwapp_ap_identity_length = 6;
constexpr uint32_t lwapp_message_header_length = 8;
constexpr uint8_t lwapp_control_bit = 0x04;

constexpr value_name lwapp_flag_names[] = {
    {0x1, "Last Fragment Bit"},
    {0x2, "Fragment Bit"},
    {0x4, "Control Bit"},
    {0, nullptr},
};

constexpr value_name lwapp_msg_type_names[] = {
    {1, "Discovery req"},
    {2, "Discovery resp"},
    {3, "Join req"},
    {4, "Join resp"},
    {5, "Join ack"},
    {6, "Join confirm"},
    {10, "Configure req"},
    {11, "Configure resp"},
    {12, "Update req"},
    {13, "Update resp"},
    {14, "WTP event req"},
    {15, "WTP event resp"},
    {16, "Change state event req"},
    {17, "Change state event resp"},
    {22, "Echo req"},
    {23, "Echo resp"},
    {24, "Image data req"},
    {25, "Image data resp"},
    {26, "Channel status req"},
    {27, "Channel status resp"},
    {30, "Key update req"},
    {31, "Key update resp"},
    {32, "Primary discovery req"},
    {33, "Primary discovery resp"},
    {34, "Data transfer req"},
    {35, "Data transfer resp"},
    {36, "Clear config ind"},
    {37, "Wlan config req"},
    {38, "Wlan config resp"},
    {39, "Mobile config req"},
    {40, "Mobile config resp"},
    {0, nullptr},
};

struct lwapp_transport {
    uint8_t version;
    uint8_t radio_id;
    uint8_t flags;
    uint8_t fragment_id;
    const char* kind;
    const char* flag_text;
};

// The first byte of a captured transport header.
lwapp_transport lwapp_transport_read(const uint8_t* header)
{
    lwapp_transport t;
    t.version = header[0] >> 6;
    t.radio_id = (header[0] >> 3) & 0x7;
    t.flags = header[0] & 0x7;
    t.fragment_id = header[1];
    t.kind = (header[0] & lwapp_control_bit) ? "Control" : "Data";
    t.flag_text = flag_names_string(lwapp_flag_names, "none", t.flags);
    return t;
}

// The version test and the terse line, shared by both channels; false when
// nothing more is to be printed.
bool lwapp_transport_print(dissect_context* ctx, const lwapp_transport& t, uint32_t length)
{
    if (t.version != 0) {
        ctx->print(ctx, "LWAPP version %u packet not supported", t.version);
        return false;
    }
    if (ctx->options.verbose < 1) {
        ctx->print(ctx, "LWAPPv%u, %s frame, Flags [%s], length %u", t.version, t.kind, t.flag_text, length);
        return false;
    }
    return true;
}

} // namespace

void lwapp_control_print(dissect_context* ctx, pdu_span pdu, bool has_ap_identity)
{
    ctx->protocol_name = "lwapp_control";
    // The headers are asked of the capture alone: the transport header's
    // own length is what the datagram's is held to.
    pdu_span headers = undeclared_span(pdu.p);
    if (has_ap_identity && headers.take_or_mark(ctx, lwapp_ap_identity_length) == nullptr)
        return;
    const uint8_t* header = headers.take_or_mark(ctx, lwapp_transport_header_length);
    if (header == nullptr)
        return;
    lwapp_transport t = lwapp_transport_read(header);
    if (!lwapp_transport_print(ctx, t, pdu.left))
        return;
    uint32_t remaining = load_be_u16(header + 2);
    ctx->print(ctx, "LWAPPv%u, %s frame, Radio-id %u, Flags [%s], Frag-id %u, length %u", t.version, t.kind, t.radio_id,
               t.flag_text, t.fragment_id, remaining);
    if (has_ap_identity)
        ctx->print(ctx, "\n\tAP identity: %s", etheraddr_string(ctx, pdu.p));

    pdu_span messages{headers.p, remaining};
    while (messages.left != 0) {
        // The capture is asked before the length: a message header cut by
        // the capture prints the marker even where the length has run out.
        if (!undeclared_span(messages.p).has_or_mark(ctx, lwapp_message_header_length))
            return;
        const uint8_t* message = messages.take(ctx, lwapp_message_header_length);
        pdu_span element;
        if (message == nullptr || !messages.sub(load_be_u16(message + 2), &element)) {
            ctx->print(ctx, "\n\t  Msg goes past end of PDU");
            return;
        }
        ctx->print(ctx, "\n\t  Msg type: %s (%u), Seqnum: %u, Msg len: %u, Session: 0x%08x",
                   value_name_string(lwapp_msg_type_names, "Unknown", message[0]), message[0], message[1], element.left,
                   load_be_u32(message + 4));
        // The element's length is counted from the start of its message
        // header, as the capture is asked.
        const pdu_span counted{message, element.left};
        if (!counted.has_or_mark(ctx, counted.left))
            return;
    }
}

void lwapp_data_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "lwapp_data";
    // The header is asked of the capture alone, as in the control channel.
    const uint8_t* header = undeclared_span(pdu.p).take_or_mark(ctx, lwapp_transport_header_length);
    if (header == nullptr)
        return;
    lwapp_transport t = lwapp_transport_read(header);
    if (!lwapp_transport_print(ctx, t, pdu.left))
        return;
    uint32_t length_field = load_be_u16(header + 2);
    if (length_field < lwapp_transport_header_length) {
        ctx->print(ctx, "LWAPPv%u, %s frame, Radio-id  %u, Flags [%s], length %u < transport header length", t.version,
                   t.kind, t.radio_id, t.flag_text, length_field);
        return;
    }
    ctx->print(ctx, "LWAPPv%u, %s frame, Radio-id  %u, Flags [%s], Frag-id  %u, length %u", t.version, t.kind,
               t.radio_id, t.flag_text, t.fragment_id, length_field);
    print_unknown_data(ctx, header + lwapp_transport_header_length, "\n\t",
                       length_field - lwapp_transport_header_length);
}
