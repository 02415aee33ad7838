#include "dissect/core/span.h"
#include "dissect/routing/bfd.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::run;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

// The destination port chooses what the payload is.
template <uint32_t Port> void bfd_on(dissect_context* ctx, pdu_span pdu)
{
    bfd_print(ctx, pdu, Port);
}

// Version 1, state Up, multiplier 3, discriminators 1 and 2, 300 ms both ways;
// the BFD Length covers the authentication section.
bytes control(const std::string& first_two, const std::string& auth = "")
{
    bytes packet =
        concat({from_hex(first_two + " 03 18 00000001 00000002 000493e0 000493e0 00000000"), from_hex(auth)});
    packet[3] = static_cast<uint8_t>(packet.size());
    return packet;
}

bytes with_bfd_length(bytes packet, uint8_t bfd_length)
{
    packet[3] = bfd_length;
    return packet;
}

const bytes up = control("20 c0");

std::string common_lines_of(uint32_t bfd_length)
{
    return "\n\tDetection Timer Multiplier: 3 (900 ms Detection time), BFD Length: " + std::to_string(bfd_length) +
           "\n\tMy Discriminator: 0x00000001, Your Discriminator: 0x00000002"
           "\n\t  Desired min Tx Interval:     300 ms"
           "\n\t  Required min Rx Interval:    300 ms"
           "\n\t  Required min Echo Interval:    0 ms";
}

const std::string common_lines = common_lines_of(24);

const std::string sha1_hash = "0102030405060708090a0b0c0d0e0f1011121314";

} // namespace

TEST(bfd, control_packets)
{
    run(bfd_on<3784>,
        {
            {"single hop, Up", up, "BFDv1, Control, State Up, Flags: [none], length: 24"},
            {"-v", up,
             "BFDv1, length: 24\n\tControl, State Up, Flags: [none], Diagnostic: No Diagnostic (0x00)" + common_lines,
             verbosity(1)},
            {"-v with a diagnostic beyond the table", control("3f 40"),
             "BFDv1, length: 24\n\tControl, State Down, Flags: [none], Diagnostic: unknown (0x1f)" + common_lines,
             verbosity(1)},
            {"version 0 flags", control("00 84"),
             "BFDv0, Control, Flags: [I Hear You, Authentication Present], length: 24"},
            {"version 0 -v with a password", control("00 84", "01 08 02 68656c6c6f"),
             "BFDv0, length: 32\n\tControl, Flags: [I Hear You, Authentication Present], Diagnostic: No Diagnostic "
             "(0x00)" +
                 common_lines_of(32) +
                 "\n\tAuthentication: Simple Password (1), length: 8\n\t  Auth Key ID: 2, Password: hello",
             verbosity(1)},
            {"-v with a detection time past 2^32 us",
             from_hex("20 c0 03 18 00000001 00000002 77359400 000493e0 00000000"),
             "BFDv1, length: 24\n\tControl, State Up, Flags: [none], Diagnostic: No Diagnostic (0x00)"
             "\n\tDetection Timer Multiplier: 3 (6000000 ms Detection time), BFD Length: 24"
             "\n\tMy Discriminator: 0x00000001, Your Discriminator: 0x00000002"
             "\n\t  Desired min Tx Interval:    2000000 ms"
             "\n\t  Required min Rx Interval:    300 ms"
             "\n\t  Required min Echo Interval:    0 ms",
             verbosity(1)},
            {"version 2", control("40 c0"),
             "BFDv2, Control, length: 24"
             "\n\t0x0000:  40c0 0318 0000 0001 0000 0002 0004 93e0"
             "\n\t0x0010:  0004 93e0 0000 0000",
             verbosity(1)},
            {"20 bytes captured", up, " [|bfd]", {}, 20},
            // The BFD Length ends the message, though the datagram goes on.
            {"an echo interval past the BFD Length", with_bfd_length(control("20 c0"), 20),
             "BFDv1, length: 24\n\tControl, State Up, Flags: [none], Diagnostic: No Diagnostic (0x00)"
             "\n\tDetection Timer Multiplier: 3 (900 ms Detection time), BFD Length: 20"
             "\n\tMy Discriminator: 0x00000001, Your Discriminator: 0x00000002"
             "\n\t  Desired min Tx Interval:     300 ms"
             "\n\t  Required min Rx Interval:    300 ms (invalid)",
             verbosity(1)},
            {"a BFD Length short of the transmit interval", with_bfd_length(control("20 c0"), 12),
             "BFDv1, length: 24\n\tControl, State Up, Flags: [none], Diagnostic: No Diagnostic (0x00) (invalid)",
             verbosity(1)},
            {"a short BFD Length without -v", with_bfd_length(control("20 c0"), 20),
             "BFDv1, Control, State Up, Flags: [none], length: 24"},
        });
    run(bfd_on<6784>, {{"link aggregation port", up, "BFDv1, Lag, State Up, Flags: [none], length: 24"}});
    run(bfd_on<4784>, {{"multihop port, Down with Poll and diagnostic", control("21 60"),
                        "BFDv1, Multihop, State Down, Flags: [Poll], length: 24"}});
}

TEST(bfd, authentication)
{
    const std::string head = "BFDv1, length: ";
    const std::string flags = ", Flags: [Authentication Present], Diagnostic: No Diagnostic (0x00)";
    run(bfd_on<3784>,
        {
            {"keyed SHA1", control("20 c4", "04 1c 05 00 00000007 " + sha1_hash),
             head + "52\n\tControl, State Up" + flags + common_lines_of(52) +
                 "\n\tAuthentication: Keyed SHA1 (4), length: 28\n\t  Auth Key ID: 5, Sequence Number: 0x00000007"
                 "\n\t  Hash: " +
                 sha1_hash,
             verbosity(1)},
            {"keyed SHA1 with the MD5 length", control("20 c4", "04 18 05 00 00000007 " + sha1_hash),
             head + "52\n\tControl, State Up" + flags + common_lines_of(52) +
                 "\n\tAuthentication: Keyed SHA1 (4), length: 24\n\t  Auth Key ID: 5[invalid length 24]",
             verbosity(1)},
            {"meticulous keyed MD5", control("20 c4", "03 18 01 00 0000abcd 00112233445566778899aabbccddeeff"),
             head + "48\n\tControl, State Up" + flags + common_lines_of(48) +
                 "\n\tAuthentication: Meticulous Keyed MD5 (3), length: 24\n\t  Auth Key ID: 1, Sequence Number: "
                 "0x0000abcd\n\t  Digest: 00112233445566778899aabbccddeeff",
             verbosity(1)},
            {"password of length 3", control("20 c4", "01 03 01 00"),
             head + "28\n\tControl, State Up" + flags + common_lines_of(28) +
                 "\n\tAuthentication: Simple Password (1), length: 3\n\t  Auth Key ID: 1[invalid length 3]",
             verbosity(1)},
            // A section too short for its key id leaves it out.
            {"password of length 2", control("20 c4", "01 02 01 00"),
             head + "28\n\tControl, State Up" + flags + common_lines_of(28) +
                 "\n\tAuthentication: Simple Password (1), length: 2[invalid length 2]",
             verbosity(1)},
            {"unknown type of length 0", control("20 c4", "09 00 01 00"),
             head + "28\n\tControl, State Up" + flags + common_lines_of(28) +
                 "\n\tAuthentication: Unknown (9), length: 0[invalid length 0]",
             verbosity(1)},
            {"unknown type", control("20 c4", "09 04 01 00"),
             head + "28\n\tControl, State Up" + flags + common_lines_of(28) +
                 "\n\tAuthentication: Unknown (9), length: 4\n\t  Auth Key ID: 1",
             verbosity(1)},
            {"hash cut by the capture", control("20 c4", "05 1c 05 00 00000007 " + sha1_hash),
             head + "52\n\tControl, State Up" + flags + common_lines_of(52) +
                 "\n\tAuthentication: Meticulous Keyed SHA1 (5), length: 28\n\t  Auth Key ID: 5, Sequence Number: "
                 "0x00000007 [|bfd]",
             verbosity(1), 40},
            // The section is held to the datagram: what lies past it is not
            // read, and nothing is called cut.
            {"a digest past the datagram", control("20 c4", "03 18 01 00 0000abcd"),
             head + "32\n\tControl, State Up" + flags + common_lines_of(32) +
                 "\n\tAuthentication: Meticulous Keyed MD5 (3), length: 24\n\t  Auth Key ID: 1[invalid length 24]",
             verbosity(1)},
            {"no section after the flag", control("20 c4"),
             head + "24\n\tControl, State Up" + flags + common_lines_of(24) + " (invalid)", verbosity(1)},
            {"no authentication section without -v", control("20 c4", "04 1c 05 00"),
             "BFDv1, Control, State Up, Flags: [Authentication Present], length: 28"},
            {"a password cut by the capture", control("20 c4", "01 06 01 78797a"),
             head + "30\n\tControl, State Up" + flags + common_lines_of(30) +
                 "\n\tAuthentication: Simple Password (1), length: 6\n\t  Auth Key ID: 1, Password: x [|bfd]",
             verbosity(1), 28},
            // The BFD Length ends the message: a section after it is not read.
            {"a password past the BFD Length", with_bfd_length(control("20 c4", "01 06 01 78797a"), 24),
             head + "30\n\tControl, State Up" + flags + common_lines_of(24) + " (invalid)", verbosity(1)},
            {"a section running past the BFD Length", with_bfd_length(control("20 c4", "01 06 01 78797a"), 28),
             head + "30\n\tControl, State Up" + flags + common_lines_of(28) +
                 "\n\tAuthentication: Simple Password (1), length: 6\n\t  Auth Key ID: 1[invalid length 6]",
             verbosity(1)},
        });
}

TEST(bfd, echo_and_other_ports)
{
    const bytes echo = from_hex("0102030405060708");
    run(bfd_on<3785>, {
                          {"echo", echo, "BFD, Echo, length: 8"},
                          {"echo -v", echo, "BFD, Echo, length: 8\n\t0x0000:  0102 0304 0506 0708", verbosity(1)},
                      });
    run(bfd_on<9999>, {{"other port", echo, "BFD, unknown (9999), length: 8"}});
}

TEST(bfd, from_udp)
{
    auto over_udp = [](const bytes& packet, std::optional<uint16_t> udp_length = {}) {
        return frames::ethernet(
            {},
            frames::ipv4({.ttl = 255},
                         frames::udp({.source_port = 49152, .destination_port = 3784, .length = udp_length}, packet)));
    };
    const bytes sha1 = control("20 c4", "04 1c 05 00 00000007 " + sha1_hash);
    const std::string ports = "192.0.2.1.49152 > 192.0.2.2.3784: ";
    const std::string ip_v = "IP (tos 0x0, ttl 255, id 1, offset 0, flags [none], proto UDP (17), length ";
    // Nothing after the datagram is read, though the frame holds it.
    dissect_test::run_cases({
        {"whole", {over_udp(up)}, {}, "IP " + ports + "BFDv1, Control, State Up, Flags: [none], length: 24\n"},
        {"an authentication section after the BFD Length",
         {over_udp(with_bfd_length(control("20 c4", "01 06 01 78797a"), 24))},
         {.verbose = 1},
         ip_v + "58)\n    " + ports +
             "BFDv1, length: 30\n\tControl, State Up, Flags: [Authentication Present], "
             "Diagnostic: No Diagnostic (0x00)" +
             common_lines + " (invalid)\n"},
        {"a datagram shorter than the control header", {over_udp(up, 8 + 20)}, {}, "IP " + ports + " (invalid)\n"},
        {"a first IPv4 fragment ending inside the control header",
         {frames::udp_first_fragment({.source_port = 49152, .destination_port = 3784}, up, 8)},
         {},
         "IP " + ports + " [|bfd]\n"},
        {"a first IPv6 fragment ending inside the control header",
         {frames::udp_first_fragment({.source_port = 49152, .destination_port = 3784}, up, 8, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|16) 49152 > 3784:  [|bfd]\n"},
        {"an authentication section after the datagram",
         {over_udp(sha1, 8 + 24)},
         {.verbose = 1},
         ip_v + "80)\n    " + ports +
             "BFDv1, length: 24\n\tControl, State Up, Flags: [Authentication Present], "
             "Diagnostic: No Diagnostic (0x00)" +
             common_lines_of(52) + " (invalid)\n"},
        {"a hash after the datagram",
         {over_udp(sha1, 8 + 36)},
         {.verbose = 1},
         ip_v + "80)\n    " + ports +
             "BFDv1, length: 36\n\tControl, State Up, Flags: [Authentication Present], "
             "Diagnostic: No Diagnostic (0x00)" +
             common_lines_of(52) +
             "\n\tAuthentication: Keyed SHA1 (4), length: 28\n\t  Auth Key ID: 5[invalid length 28]\n"},
    });
}
