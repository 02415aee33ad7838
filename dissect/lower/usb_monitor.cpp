// The Linux USB monitor's event header (48 bytes, or 64 with the
// isochronous fields): one line per submitted or completed transfer.
#include "dissect/lower/usb_monitor.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

enum usb_transfer_type : uint8_t {
    transfer_isochronous = 0,
    transfer_interrupt = 1,
    transfer_control = 2,
    transfer_bulk = 3,
};

constexpr int direction_from_device = 1;
constexpr int direction_to_device = 2;

constexpr value_name usb_transfer_names[] = {
    {transfer_isochronous, "ISOCHRONOUS"},
    {transfer_interrupt, "INTERRUPT"},
    {transfer_control, "CONTROL"},
    {transfer_bulk, "BULK"},
    {0, nullptr},
};

constexpr value_name usb_event_names[] = {
    {'S', " SUBMIT"},
    {'C', " COMPLETE"},
    {'E', " ERROR"},
    {0, nullptr},
};

int usb_transfer_direction(uint8_t transfer, uint8_t event)
{
    const bool submit = event == 'S';
    if (!submit && event != 'C' && event != 'E')
        return -1;
    switch (transfer) {
    case transfer_isochronous:
    case transfer_control:
    case transfer_bulk:
        return submit ? direction_to_device : direction_from_device;
    case transfer_interrupt:
        // An interrupt URB is submitted to collect what the device sends.
        return submit ? direction_from_device : direction_to_device;
    default:
        return -1;
    }
}

// The whole monitor header is captured.
void usb_header_print(dissect_context* ctx, const uint8_t* header)
{
    ctx->protocol_name = "usb";
    print_protocol_name_upper(ctx);
    if (ctx->options.quiet)
        return;
    const uint8_t event = header[8];
    const uint8_t transfer = header[9];
    const uint8_t endpoint = header[10];
    const uint8_t device = header[11];
    // The capture file reader has already put the bus number in host order.
    const uint16_t bus = load_host_u16(header + 12);
    ctx->print(ctx, " %s", value_name_string(usb_transfer_names, " ?", transfer));
    ctx->print(ctx, "%s", value_name_string(usb_event_names, " ?", event));
    switch (usb_transfer_direction(transfer, event)) {
    case direction_from_device:
        ctx->print(ctx, " from");
        break;
    case direction_to_device:
        ctx->print(ctx, " to");
        break;
    default:
        break;
    }
    ctx->print(ctx, " %u:%u:%u", bus, device, endpoint & 0x7fu);
}

uint32_t usb_monitor_link_print(dissect_context* ctx, pdu_span frame, uint32_t header_length)
{
    usb_header_print(ctx, frame.at(ctx, 0, header_length));
    return header_length;
}

} // namespace

uint32_t usb_linux_48_byte_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "usb_linux_48_byte";
    return usb_monitor_link_print(ctx, frame, 48);
}

uint32_t usb_linux_64_byte_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "usb_linux_64_byte";
    return usb_monitor_link_print(ctx, frame, 64);
}
