#include "dissect/app/zmtp.h"
#include "dissect/core/dumps.h"
#include "dissect/core/packet_types.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

bytes filled(size_t n, uint8_t first = 0x41)
{
    bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(first + i % 26);
    return b;
}

// The dump lines of n body bytes 'A' to 'Z' over and over.
std::string body_dump(const dissect_test::options& o, const bytes& body)
{
    dissect_test::runner r(o);
    return r.call(body, [&](dissect_context* ctx, const uint8_t* p) {
        print_hex_ascii_dump(ctx, "\n\t ", p, static_cast<uint32_t>(body.size()));
    });
}

const std::string heading = ": ZMTP/1.0";

} // namespace

TEST(zmtp, tcp_frames)
{
    const bytes body200 = filled(200);
    const bytes long_frame = concat({{201, 0x01}, body200});
    const bytes body100 = filled(100);
    app_test::run_in_segments(
        zmtp1_print,
        {
            {"one frame of length 1", from_hex("01 00"),
             heading + "\n\t frame flags+body  (8-bit) length 1, flags 0x00"},
            {"... under -v", from_hex("01 00"), heading + "\n\t frame flags+body  (8-bit) length 1, flags 0x00 (none)",
             verbosity(1)},
            {"length 0 takes one byte", from_hex("00 01 03"),
             heading + "\n\t frame flags+body  (8-bit) length 0\n\t frame flags+body  (8-bit) length 1, flags 0x03 "
                       "(MORE, R1)",
             verbosity(1)},
            {"64-bit length", from_hex("ff 00 00 00 00 00 00 00 03 01 61 62"),
             heading + "\n\t frame flags+body (64-bit) length 3, flags 0x01 (MORE), first 2 byte(s) of body:" +
                 body_dump({}, from_hex("61 62")),
             verbosity(1)},
            {"200 body bytes under -v", long_frame,
             heading + "\n\t frame flags+body  (8-bit) length 201, flags 0x01 (MORE), first 128 byte(s) of body:" +
                 body_dump({}, bytes(body200.begin(), body200.begin() + 128)),
             verbosity(1)},
            {"200 body bytes under -vv", long_frame,
             heading + "\n\t frame flags+body  (8-bit) length 201, flags 0x01 (MORE), first 200 byte(s) of body:" +
                 body_dump({}, body200),
             verbosity(2)},
            {"frame cut by the capture", concat({{100, 0x00}, body100}),
             heading +
                 "\n\t frame flags+body  (8-bit) length 100 (10 captured), flags 0x00 (none), first 9 byte(s) of "
                 "body:" +
                 body_dump({}, bytes(body100.begin(), body100.begin() + 9)) + " [|zmtp1]",
             verbosity(1), 11},
            {"64-bit length beyond any buffer", from_hex("ff ff ff ff ff ff ff ff ff 00 61"),
             heading + "\n\t frame flags+body (64-bit) length 18446744073709551615 (2 captured), flags 0x00 [|zmtp1]"},
            {"64-bit length field cut", from_hex("ff 00 00 00"),
             heading + "\n\t frame flags+body (64-bit) length [|zmtp1]"},
            // The rest lies in the next segment, whatever the frame holds after this one.
            {"frame past the segment, bytes captured after it",
             from_hex("03 00 61 62"),
             heading + "\n\t frame flags+body  (8-bit) length 3 (1 captured), flags 0x00 [|zmtp1]",
             {},
             std::nullopt,
             2},
        });
}

TEST(zmtp, pgm_datagrams)
{
    const bytes tail = filled(18);
    app_test::run(
        zmtp1_datagram_print,
        {
            {"whole datagram intermediate", concat({from_hex("ff ff"), tail}),
             "\n\t frame offset 0xffff\n\t frame intermediate part, 18 bytes, first 18 byte(s):" + body_dump({}, tail),
             verbosity(1)},
            {"offset beyond the datagram", concat({from_hex("00 1e"), tail}),
             "\n\t frame offset 0x001e (exceeds datagram declared length) (invalid)"},
            {"offset 0, then frames", from_hex("00 00 01 00"),
             "\n\t frame offset 0x0000\n\t frame flags+body  (8-bit) length 1, flags 0x00"},
            {"1-byte intermediate part is not dumped", from_hex("00 01 7a 01 00"),
             "\n\t frame offset 0x0001\n\t frame intermediate part, 1 bytes\n\t frame flags+body  (8-bit) length 1, "
             "flags 0x00 (none)",
             verbosity(2)},
            // The frames after it are not captured: the walk shows the cut.
            {"intermediate part cut by the capture", concat({from_hex("00 10"), tail}),
             "\n\t frame offset 0x0010\n\t frame intermediate part, 16 bytes (4 captured), first 4 byte(s):" +
                 body_dump({}, bytes(tail.begin(), tail.begin() + 4)) + " [|zmtp1]",
             verbosity(1), 6},
            // The data length declares the datagram's end: a frame past it is malformed.
            {"frame past the data length, bytes captured after it",
             from_hex("00 00 03 00 61 62"),
             "\n\t frame offset 0x0000\n\t frame flags+body  (8-bit) length 3 (1 captured), flags 0x00 (invalid)",
             {},
             std::nullopt,
             4},
            {"64-bit length field past the data length",
             from_hex("00 00 ff 00 00 00 00 00 00 00 03 00"),
             "\n\t frame offset 0x0000\n\t frame flags+body (64-bit) length (invalid)",
             {},
             std::nullopt,
             6},
            {"frame cut by the capture inside the data length",
             from_hex("00 00 05 00 61 62 63 64"),
             "\n\t frame offset 0x0000\n\t frame flags+body  (8-bit) length 5 (2 captured), flags 0x00 [|zmtp1]",
             {},
             5},
            {"cut where the next frame starts",
             from_hex("00 00 01 00 01 00"),
             "\n\t frame offset 0x0000\n\t frame flags+body  (8-bit) length 1, flags 0x00 [|zmtp1]",
             {},
             4},
            // An offset field past the data length is not shown.
            {"datagram length 1 with offset 0xffff",
             from_hex("ff ff"),
             " (exceeds datagram declared length) (invalid)",
             {},
             std::nullopt,
             1},
            {"datagram length 0, an offset after it",
             from_hex("06 00 01 00"),
             " (exceeds datagram declared length) (invalid)",
             {},
             std::nullopt,
             0},
            {"datagram length 1, cut by the capture after it",
             from_hex("06 00 01 00"),
             " (exceeds datagram declared length) (invalid)",
             {},
             1,
             1},
            {"offset field cut by the capture", from_hex("00 00 01 00"), " [|zmtp1]", {}, 1},
        });
}

TEST(zmtp, carriers)
{
    const bytes frames_ = from_hex("01 00");
    // Ports, ODATA, no options, no checksum, source id, data length; then
    // the sequence number and trail, and the data: offset 0, one frame.
    const bytes pgm_odata = from_hex("1000 2000 04 00 0000 010203040506 0004 00000001 00000000 0000 0100");
    // The same with a data length of 0: what follows is not the data's.
    const bytes pgm_empty_odata = from_hex("1000 2000 04 00 0000 010203040506 0000 00000001 00000000 0600 0100");
    dissect_test::run_cases({
        {"-T zmtp1 over TCP",
         {frames::ethernet(
             {}, frames::ipv4({.protocol = 6}, frames::tcp({.destination_port = 5555, .flags = 0x18}, frames_)))},
         {.packet_type = PT_ZMTP1},
         "IP 192.0.2.1.1024 > 192.0.2.2.5555: Flags [P.], seq 1:3, ack 0, win 65535, length 2: ZMTP/1.0"
         "\n\t frame flags+body  (8-bit) length 1, flags 0x00\n"},
        {"-T pgm_zmtp1, ODATA",
         {frames::ethernet({}, frames::ipv4({.protocol = 113}, pgm_odata))},
         {.verbose = 1, .packet_type = PT_PGM_ZMTP1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto PGM (113), length 48)\n"
         "    192.0.2.1 > 192.0.2.2: 192.0.2.1.4096 > 192.0.2.2.8192: PGM, length 4 0x010203040506 ODATA trail 0 "
         "seq 1 [28]\n\t frame offset 0x0000\n\t frame flags+body  (8-bit) length 1, flags 0x00 (none)\n"},
        {"-T pgm_zmtp1, ODATA with a data length of 0",
         {frames::ethernet({}, frames::ipv4({.protocol = 113}, pgm_empty_odata))},
         {.verbose = 1, .packet_type = PT_PGM_ZMTP1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto PGM (113), length 48)\n"
         "    192.0.2.1 > 192.0.2.2: 192.0.2.1.4096 > 192.0.2.2.8192: PGM, length 0 0x010203040506 ODATA trail 0 "
         "seq 1 [28] (exceeds datagram declared length) (invalid)\n"},
    });
}
