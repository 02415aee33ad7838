#include "dissect/control/lmp.h"
#include "tests/dissect/control/mpls_signalling_test_support.h"

namespace
{

// A common header (version 1, no flags); the length counts the objects
// unless given.
bytes message(uint8_t type, const bytes& objects, int length = -1)
{
    const uint32_t n = length < 0 ? static_cast<uint32_t>(objects.size() + 8) : static_cast<uint32_t>(length);
    return concat({{0x10, 0x00, 0x00, type}, be16(n), be16(0), objects});
}

bytes object(uint8_t c_type, uint8_t class_num, const bytes& body, int length = -1)
{
    const uint32_t n = length < 0 ? static_cast<uint32_t>(body.size() + 4) : static_cast<uint32_t>(length);
    return concat({{c_type, class_num}, be16(n), body});
}

std::string head(const char* type, const bytes& m)
{
    return std::string("\n\tLMPv1, msg-type: ") + type + ", Flags: [none], length: " + std::to_string(m.size());
}

const bytes hello_object = object(1, 7, from_hex("00000001 00000002"));
const std::string hello_text = "\n\t  Hello Object (7), Class-Type: 1 (1) Flags: [non-negotiable], length: 12"
                               "\n\t    Tx Seq: 1, Rx Seq: 2";
const bytes node_id = object(1, 2, ipv4_address("10.0.0.1"));
const std::string node_id_text = "\n\t  Node ID Object (2), Class-Type: Local (1) Flags: [non-negotiable], length: 8"
                                 "\n\t    Node ID: 10.0.0.1 (0x0a000001)";
const bytes control_channel = object(0x81, 1, from_hex("00000005"));
const std::string control_channel_text =
    "\n\t  Control Channel ID Object (1), Class-Type: Local (1) Flags: [negotiable], length: 8"
    "\n\t    Control Channel ID: 5 (0x00000005)";
const bytes message_id = object(1, 5, from_hex("00000010"));
const std::string message_id_text = "\n\t  Message ID Object (5), Class-Type: 1 (1) Flags: [non-negotiable], length: 8"
                                    "\n\t    Message ID: 16 (0x00000010)";

} // namespace

TEST(lmp, messages)
{
    const bytes hello = message(4, hello_object);
    const bytes config =
        message(1, concat({control_channel, message_id, node_id, object(0x81, 6, from_hex("000a 0028"))}));
    const bytes too_long = concat({message(1, concat({node_id, control_channel, message_id}), 40)});
    const bytes short_hello = message(4, concat({object(1, 7, from_hex("00000001")), node_id}));
    const bytes overlong = message(4, hello_object, 16);
    const bytes ragged = message(4, concat({node_id, hello_object}), 18);
    run(lmp_print,
        {
            {"a hello in one line", hello, "LMPv1 Hello Message, length: 20"},
            {"an unnamed type in one line", message(99, {}), "LMPv1 unknown (99) Message, length: 8"},
            {"a hello", hello, head("Hello", hello) + hello_text, verbosity(1)},
            {"a config", config,
             head("Config", config) + control_channel_text + message_id_text + node_id_text +
                 "\n\t  Configuration Object (6), Class-Type: 1 (1) Flags: [negotiable], length: 8"
                 "\n\t    Hello Interval: 10\n\t    Hello Dead Interval: 40",
             verbosity(1)},
            {"version 2", concat({{0x20}, bytes(7, 0)}), "LMP version 2 packet not supported"},
            {"an LMP length of 6", message(4, {}, 6),
             "\n\tLMPv1, msg-type: Hello, Flags: [none], length: 6 (too short)", verbosity(1)},
            {"a length beyond the payload", too_long,
             "\n\tLMPv1, msg-type: Config, Flags: [none], length: 40 (too long)" + node_id_text + control_channel_text +
                 message_id_text,
             verbosity(1)},
            {"a hello object of the wrong length, then the next object", short_hello,
             head("Hello", short_hello) +
                 "\n\t  Hello Object (7), Class-Type: 1 (1) Flags: [non-negotiable], length: 8 (not correct for "
                 "object)" +
                 node_id_text,
             verbosity(1)},
            {"an object longer than the message, its body not read past it", overlong,
             "\n\tLMPv1, msg-type: Hello, Flags: [none], length: 16"
             "\n\t  Hello Object (7), Class-Type: 1 (1) Flags: [non-negotiable], length: 12"
             " [remaining objects length 8 < 12] (invalid)",
             verbosity(1)},
            {"an object header the message cuts short", ragged,
             "\n\tLMPv1, msg-type: Hello, Flags: [none], length: 18" + node_id_text + " (invalid)", verbosity(1)},
            {"a payload shorter than the header is invalid, not read past its end",
             message(1, concat({node_id, control_channel})), " (invalid)", verbosity(1), std::nullopt, 6},
            {"a payload shorter than the header, cut by the capture", message(1, concat({node_id, control_channel})),
             " (invalid)", verbosity(1), 4, 6},
            {"an object length of 2", message(4, object(1, 7, {}, 2)),
             head("Hello", message(4, object(1, 7, {}))) +
                 "\n\t  Hello Object (7), Class-Type: 1 (1) Flags: [non-negotiable], length: 2 (too short)",
             verbosity(1)},
            {"an object length of 6", message(4, object(1, 7, from_hex("0000"), 6)),
             head("Hello", message(4, object(1, 7, from_hex("0000")))) +
                 "\n\t  Hello Object (7), Class-Type: 1 (1) Flags: [non-negotiable], length: 6 (not a multiple of 4)",
             verbosity(1)},
            {"every body dumped at -v 2", hello,
             head("Hello", hello) + hello_text + hex_lines("\n\t    ", from_hex("00000001 00000002")), verbosity(2)},
            {"a cut object", hello,
             head("Hello", hello) +
                 "\n\t  Hello Object (7), Class-Type: 1 (1) Flags: [non-negotiable], length: 12 [|lmp]",
             verbosity(1), 18},
        });
}

TEST(lmp, objects)
{
    const bytes te_body = from_hex("01000000 00000001 00000002");
    const bytes data_link_body = concat({from_hex("01000000"), ipv4_address("10.0.0.1"), ipv4_address("10.0.0.2"),
                                         from_hex("010c 0101 47f42400 49989680"), from_hex("0304 0000")});
    struct row {
        const char* what;
        bytes obj;
        std::string text;
    };
    const std::vector<row> rows = {
        {"a TE link of an undecoded C-type", object(4, 11, te_body),
         "\n\t  TE Link Object (11), Class-Type: Unknown (4) Flags: [non-negotiable], length: 16" +
             hex_lines("\n\t    ", te_body)},
        {"an unnumbered TE link", object(3, 11, te_body),
         "\n\t  TE Link Object (11), Class-Type: Unnumbered (3) Flags: [non-negotiable], length: 16"
         "\n\t    Flags: [Fault Management Supported]"
         "\n\t    Local Link-ID: 1 (0x00000001)\n\t    Remote Link-ID: 2 (0x00000002)"},
        {"a data link with a switching type and an unknown subobject", object(1, 12, data_link_body),
         "\n\t  Data Link Object (12), Class-Type: IPv4 (1) Flags: [non-negotiable], length: 32"
         "\n\t    Flags: [Data Link Port]"
         "\n\t    Local Interface ID: 10.0.0.1 (0x0a000001)\n\t    Remote Interface ID: 10.0.0.2 (0x0a000002)"
         "\n\t    Subobject, Type: Interface Switching Type (1), Length: 12"
         "\n\t      Switching Type: Packet-Switch Capable-1 (1)\n\t      Encoding Type: Packet (1)"
         "\n\t      Min Reservable Bandwidth: 1.000 Mbps\n\t      Max Reservable Bandwidth: 10.000 Mbps"
         "\n\t    Subobject, Type: Unknown (3), Length: 4" +
             hex_lines("\n\t    ", data_link_body)},
        {"a data link subobject past its object", object(3, 12, from_hex("00000000 00000001 00000002 0208 0000")),
         "\n\t  Data Link Object (12), Class-Type: Unnumbered (3) Flags: [non-negotiable], length: 20"
         "\n\t    Flags: [none]\n\t    Local Interface ID: 1 (0x00000001)\n\t    Remote Interface ID: 2 (0x00000002)"
         "\n\t    Subobject, Type: Wavelength (2), Length: 8 (goes past the end of the object)"},
        {"a wavelength subobject too short for its value ends the walk",
         object(3, 12, from_hex("00000000 00000001 00000002 0204 0000 0208 0000 00000007")),
         "\n\t  Data Link Object (12), Class-Type: Unnumbered (3) Flags: [non-negotiable], length: 28"
         "\n\t    Flags: [none]\n\t    Local Interface ID: 1 (0x00000001)\n\t    Remote Interface ID: 2 (0x00000002)"
         "\n\t    Subobject, Type: Wavelength (2), Length: 4 (too short)"},
        {"so does a switching type one",
         object(3, 12, from_hex("00000000 00000001 00000002 0108 0101 47f42400 0208 0000 00000007")),
         "\n\t  Data Link Object (12), Class-Type: Unnumbered (3) Flags: [non-negotiable], length: 32"
         "\n\t    Flags: [none]\n\t    Local Interface ID: 1 (0x00000001)\n\t    Remote Interface ID: 2 (0x00000002)"
         "\n\t    Subobject, Type: Interface Switching Type (1), Length: 8 (too short)"},
        {"a verify begin able to test payloads",
         object(1, 8, from_hex("0001 000a 00000002 01 00 8000 47f42400 00000000")),
         "\n\t  Verify Begin Object (8), Class-Type: 1 (1) Flags: [non-negotiable], length: 24"
         "\n\t    Flags: Verify all links\n\t    Verify Interval: 10\n\t    Data links: 2\n\t    Encoding type: Packet"
         "\n\t    Verify Transport Mechanism: 32768 (0x8000) (Payload test messages capable)"
         "\n\t    Transmission Rate: 1.000 Mbps\n\t    Wavelength: 0"},
        {"one that is not", object(1, 8, from_hex("0000 000a 00000002 01 00 0040 47f42400 00000000")),
         "\n\t  Verify Begin Object (8), Class-Type: 1 (1) Flags: [non-negotiable], length: 24"
         "\n\t    Flags: none\n\t    Verify Interval: 10\n\t    Data links: 2\n\t    Encoding type: Packet"
         "\n\t    Verify Transport Mechanism: 64 (0x40)"
         "\n\t    Transmission Rate: 1.000 Mbps\n\t    Wavelength: 0"},
        {"a channel status", object(1, 13, concat({ipv4_address("10.0.0.1"), from_hex("c0000002")})),
         "\n\t  Channel Status Object (13), Class-Type: IPv4 (1) Flags: [non-negotiable], length: 12"
         "\n\t    Interface ID: 10.0.0.1 (0x0a000001)\n\t\t    Active: Allocated (1)\n\t\t    Direction: Transmit (1)"
         "\n\t\t    Channel Status: Signal Degraded (2)"},
        {"only whole entries of a channel status list",
         object(2, 13, concat({frames::ipv6_address("2001:db8::1"), from_hex("40000001 00000000")})),
         "\n\t  Channel Status Object (13), Class-Type: IPv6 (2) Flags: [non-negotiable], length: 28"
         "\n\t    Interface ID: 2001:db8::1 (0x20010db8)\n\t\t    Active: Non-allocated (0)"
         "\n\t\t    Direction: Transmit (1)\n\t\t    Channel Status: Signal Okay (1)"},
        {"a link summary error", object(2, 20, from_hex("00000005")),
         "\n\t  Error Code Object (20), Class-Type: 2 (2) Flags: [non-negotiable], length: 8"
         "\n\t    Error Code: Unacceptable non-negotiable LINK-SUMMARY parameters, Invalid TE-LINK Object"},
        {"an SDH service config",
         object(2, 51, concat({from_hex("05 06 01 01 0001 0002 0003 0004"), ipv4_address("10.0.0.1")})),
         "\n\t  Service Config Object (51), Class-Type: 2 (2) Flags: [non-negotiable], length: 20"
         "\n\t Link Type: SDH ITU-T G.707 (5)\n\t Signal Type: VC-4 (6)"
         "\n\t Transparency: Path/VC Overhead Transparency Supported"
         "\n\t Contiguous Concatenation Types: Contiguous Concatenation Types Supported"
         "\n\t Minimum NCC: 1\n\t Maximum NCC: 2\n\t Minimum NVC:3\n\t Maximum NVC:4"
         "\n\t    Local Interface ID: 10.0.0.1 (0x0a000001)"},
        {"an IPv6 TE link: the remote ID follows the whole local address",
         object(
             2, 11,
             concat({from_hex("02000000"), frames::ipv6_address("2001:db8::1"), frames::ipv6_address("2001:db8::2")})),
         "\n\t  TE Link Object (11), Class-Type: IPv6 (2) Flags: [non-negotiable], length: 40"
         "\n\t    Flags: [Link Verification Supported]"
         "\n\t    Local Link-ID: 2001:db8::1 (0x20010db8)\n\t    Remote Link-ID: 2001:db8::2 (0x20010db8)"},
        {"an unnumbered channel status request", object(3, 14, from_hex("00000001 00000002")),
         "\n\t  Channel Status Request Object (14), Class-Type: Unnumbered (3) Flags: [non-negotiable], length: 12"
         "\n\t    Interface ID: 1 (0x00000001)\n\t    Interface ID: 2 (0x00000002)"},
        {"a message ID ack", object(2, 5, from_hex("00000010")),
         "\n\t  Message ID Object (5), Class-Type: 2 (2) Flags: [non-negotiable], length: 8"
         "\n\t    Message ID Ack: 16 (0x00000010)"},
        {"an undecoded class", object(1, 30, from_hex("01020304")),
         "\n\t  Unknown Object (30), Class-Type: Unknown (1) Flags: [non-negotiable], length: 8" +
             hex_lines("\n\t    ", from_hex("01020304"))},
    };
    for (const row& r : rows) {
        const bytes m = message(17, r.obj);
        run(lmp_print, {{r.what, m, head("Channel Status", m) + r.text, verbosity(1)}});
    }
}

TEST(lmp, cuts_are_marked)
{
    control_test::expect_cuts_marked(lmp_print, message(1, concat({control_channel, message_id, node_id})), " [|lmp]");
}
