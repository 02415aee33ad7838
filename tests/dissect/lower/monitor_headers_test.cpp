// Monitor headers of Linux USB, vsock and Bluetooth captures.
#include <gtest/gtest.h>

#include "dissect/core/value_names.h"
#include "tests/dissect/lower/pseudo_header_test.h"

using dissect_test::options;
using dissect_test::packet;
using dissect_test::run_cases;
using frames::bytes;
using network_frames::dumped;
using network_frames::hex_dumped;
using namespace pseudo_header_test;

namespace
{

// URB id, event type, transfer type, endpoint, device, bus (host order),
// then the fields that are not printed.
bytes usb(char event, uint8_t transfer, uint8_t endpoint, uint8_t device, uint16_t bus, size_t size = 48)
{
    bytes b(size, 0);
    b[8] = static_cast<uint8_t>(event);
    b[9] = transfer;
    b[10] = endpoint;
    b[11] = device;
    memcpy(&b[12], &bus, 2);
    return b;
}

bytes vsock(uint16_t op, uint16_t transport, const bytes& rest = {})
{
    return frames::concat({le64(3), le64(2), le32(1024), le32(5000), le16(op), le16(transport), le32(0), rest});
}

bytes virtio(uint16_t type, uint16_t op, const bytes& data = {})
{
    return frames::concat({bytes(24, 0xee), le32(static_cast<uint32_t>(data.size())), le16(type), le16(op), le32(0x3),
                           le32(262144), le32(17), data});
}

std::string unknown_data_text(const bytes& data)
{
    dissect_test::runner r;
    return r.call(data, [&](dissect_context* ctx, const uint8_t* p) {
        print_unknown_data(ctx, p, "\t", static_cast<uint32_t>(data.size()));
    });
}

} // namespace

TEST(usb_monitor, event_line)
{
    run_cases({
        {"bulk submit goes to the device", {usb('S', 3, 0x81, 2, 1), 189}, {}, "USB BULK SUBMIT to 1:2:1\n"},
        {"bulk completion comes from it", {usb('C', 3, 0x02, 5, 300), 189}, {}, "USB BULK COMPLETE from 300:5:2\n"},
        {"interrupt submit comes from the device",
         {usb('S', 1, 0x83, 4, 3), 189},
         {},
         "USB INTERRUPT SUBMIT from 3:4:3\n"},
        {"interrupt completion goes to it", {usb('C', 1, 0x83, 4, 3), 189}, {}, "USB INTERRUPT COMPLETE to 3:4:3\n"},
        {"control error", {usb('E', 2, 0, 1, 1), 189}, {}, "USB CONTROL ERROR from 1:1:0\n"},
        {"isochronous, 64-byte header", {usb('S', 0, 0x85, 9, 2, 64), 220}, {}, "USB ISOCHRONOUS SUBMIT to 2:9:5\n"},
        {"unknown transfer type has no direction", {usb('S', 7, 0x81, 2, 1), 189}, {}, "USB  ? SUBMIT 1:2:1\n"},
        {"unknown event has no direction", {usb('X', 3, 0x81, 2, 1), 189}, {}, "USB BULK ? 1:2:1\n"},
        {"-q prints the name only", {usb('S', 3, 0x81, 2, 1), 189}, {.quiet = 1}, "USB\n"},
        {"the -x dump starts after the header",
         {frames::concat({usb('C', 3, 1, 2, 1, 64), {0xab, 0xcd}}), 220},
         {.hex_dump = 1},
         "USB BULK COMPLETE from 1:2:1" + hex_dumped({0xab, 0xcd}) + "\n"},
        {"40 bytes of a 48-byte header", {usb('S', 3, 0x81, 2, 1), 189, 40}, {}, " [|usb_linux_48_byte]\n"},
        {"63 bytes of a 64-byte header", {usb('S', 3, 0x81, 2, 1, 64), 220, 63}, {}, " [|usb_linux_64_byte]\n"},
    });
}

TEST(vsock, header_line)
{
    const bytes data = frames::text("hello, vsock");
    const bytes payload = vsock(4, 2, virtio(1, 5, data));
    const std::string virtio_text = "VIRTIO (len 12, type STREAM, op RW, flags 3, buf_alloc 262144, fwd_cnt 17)";
    // The same frame with a smaller payload length in its VIRTIO header.
    bytes short_payload = payload;
    short_payload[56] = 8;
    bytes no_payload = payload;
    no_payload[56] = 0;
    const std::string line = "\n\t3.1024 > 2.5000 PAYLOAD, length 88";
    run_cases({
        {"-vv dumps no more than the declared payload",
         {short_payload, 271},
         {.verbose = 2},
         "VIRTIO (len 8, type STREAM, op RW, flags 3, buf_alloc 262144, fwd_cnt 17)" + line + "\n" +
             unknown_data_text(frames::text("hello, v")) + "\n"},
        {"-vv, declared payload cut by the capture",
         {short_payload, 271, 80},
         {.verbose = 2},
         "VIRTIO (len 8, type STREAM, op RW, flags 3, buf_alloc 262144, fwd_cnt 17)\n\t3.1024 > 2.5000 PAYLOAD, "
         "length 80\n" +
             unknown_data_text(frames::text("hell")) + "\n"},
        {"-vv with a payload length of 0",
         {no_payload, 271},
         {.verbose = 2},
         "VIRTIO (len 0, type STREAM, op RW, flags 3, buf_alloc 262144, fwd_cnt 17)" + line + " (invalid)\n"},
        {"no transport header", {vsock(1, 1), 271}, {}, "NO_INFO 3.1024 > 2.5000 CONNECT, length 32\n"},
        {"-v without a transport header",
         {vsock(2, 0), 271},
         {.verbose = 1},
         "UNKNOWN\n\t3.1024 > 2.5000 DISCONNECT, length 32\n"},
        {"unnamed operation and transport",
         {vsock(9, 5), 271},
         {},
         "Invalid transport (5) 3.1024 > 2.5000  invalid op (9), length 32\n"},
        {"VIRTIO without -v", {payload, 271}, {}, "VIRTIO 3.1024 > 2.5000 PAYLOAD, length 88\n"},
        {"VIRTIO with -v", {payload, 271}, {.verbose = 1}, virtio_text + "\n\t3.1024 > 2.5000 PAYLOAD, length 88\n"},
        {"VIRTIO header cut",
         {payload, 271, 60},
         {.verbose = 1},
         "VIRTIO3.1024 > 2.5000 PAYLOAD, length 60 [|vsock]\n"},
        {"-vv dumps the payload",
         {payload, 271},
         {.verbose = 2},
         virtio_text + "\n\t3.1024 > 2.5000 PAYLOAD, length 88\n" + unknown_data_text(data) + "\n"},
        {"-vv with no payload bytes captured",
         {payload, 271, 76},
         {.verbose = 2},
         "VIRTIO (len 12, type STREAM, op RW, flags 3, buf_alloc 262144, fwd_cnt 17)\n\t"
         "3.1024 > 2.5000 PAYLOAD, length 76 [|vsock]\n"},
        {"-vv dumps only PAYLOAD operations",
         {vsock(3, 2, virtio(2, 9, data)), 271},
         {.verbose = 2},
         "VIRTIO (len 12, type Invalid type (2), op Invalid op (9), flags 3, buf_alloc 262144, fwd_cnt 17)\n\t"
         "3.1024 > 2.5000 CONTROL, length 88\n"},
        {"31 bytes captured", {vsock(1, 1), 271, 31}, {}, " [|vsock]\n"},
    });
}

TEST(bluetooth, direction_word)
{
    const bytes hci = frames::from_hex("01 03 0c 00");
    run_cases({
        {"payload dumped", {frames::concat({be32(1), hci}), 201}, {}, "bluetooth" + dumped(hci) + "\n"},
        {"-e shows length and direction in",
         {frames::concat({be32(1), hci}), 201},
         {.print_link_header = 1},
         "bluetooth, hci length 4, direction in" + dumped(hci) + "\n"},
        {"-e shows direction out",
         {frames::concat({be32(0x100), hci}), 201},
         {.print_link_header = 1},
         "bluetooth, hci length 4, direction out" + dumped(hci) + "\n"},
        {"-q leaves out the dump", {frames::concat({be32(1), hci}), 201}, {.quiet = 1}, "bluetooth\n"},
        {"direction word cut", {frames::concat({be32(1), hci}), 201, 3}, {}, "bluetooth [|bluetooth]\n"},
    });
}
