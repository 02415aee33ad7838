#include "dissect/control/vqp.h"
#include "tests/dissect/control/control_test_support.h"

using app_test::run;
using app_test::verbosity;
using control_test::hex_lines;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;

namespace
{

bytes object(uint32_t type, const bytes& value, int length = -1)
{
    const uint32_t n = length < 0 ? static_cast<uint32_t>(value.size()) : static_cast<uint32_t>(length);
    return concat({{static_cast<uint8_t>(type >> 24), static_cast<uint8_t>(type >> 16), static_cast<uint8_t>(type >> 8),
                    static_cast<uint8_t>(type), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)},
                   value});
}

// Version 1, a join request, sequence 0x1234, the objects it claims.
bytes vqp(uint8_t count, const std::vector<bytes>& objects, uint8_t type = 1, uint8_t error = 0, uint8_t version = 1)
{
    bytes out = concat({{version, type, error, count}, from_hex("00001234")});
    for (const bytes& o : objects)
        out = concat({out, o});
    return out;
}

std::string head_v(size_t length, unsigned count, const char* type = "Request, Join Port",
                   const char* error = "No error (0)")
{
    return std::string("\n\tVQPv1, ") + type + " Message, error-code " + error + ", seq 0x00001234, items " +
           std::to_string(count) + ", length " + std::to_string(length);
}

std::string object_line(const char* name, uint32_t type, size_t length)
{
    char buffer[128];
    snprintf(buffer, sizeof buffer, "\n\t  %s Object (0x%08x), length %zu, value: ", name, type, length);
    return buffer;
}

const bytes client = object(0xc01, frames::ipv4_address("192.0.2.5"));
const bytes port = object(0xc02, text("Fa0/1"));
const bytes vlan = object(0xc03, text("users"));
const bytes domain = object(0xc04, concat({text("lab"), {0}}));
const bytes packet = object(0xc05, text("ab"));
const bytes mac_null = object(0xc06, frames::mac_address("00:00:00:00:00:00"));
const bytes mac = object(0xc08, frames::mac_address("00:11:22:33:44:55"));
const bytes unknown = object(0xc07, from_hex("0102 03"));
const bytes join = vqp(8, {client, port, vlan, domain, packet, mac_null, mac, unknown});
const std::string join_objects =
    object_line("Client IP Address", 0xc01, 4) + "192.0.2.5 (0xc0000205)" + object_line("Port Name", 0xc02, 5) +
    "Fa0/1" + object_line("VLAN Name", 0xc03, 5) + "users" + object_line("VTP Domain", 0xc04, 4) + "lab" +
    object_line("Ethernet Packet", 0xc05, 2) + "ab" + object_line("MAC Null", 0xc06, 6) + "00:00:00:00:00:00" +
    object_line("MAC Address", 0xc08, 6) + "00:11:22:33:44:55" + object_line("Unknown", 0xc07, 3);

} // namespace

TEST(vqp, messages)
{
    const auto v1 = verbosity(1);
    run(vqp_print,
        {
            {"by default", join,
             "VQPv1 Request, Join Port Message, error-code No error (0), length " + std::to_string(join.size())},
            {"every object, the unknown one dumped at -v 1", join,
             head_v(join.size(), 8) + join_objects + hex_lines("\n\t    ", from_hex("010203")), v1},
            {"the unknown object not dumped at -v 2", join, head_v(join.size(), 8) + join_objects, verbosity(2)},
            {"a response with an error", vqp(0, {}, 2, 3),
             "VQPv1 Response, VLAN Message, error-code Access denied (3), length 8"},
            {"names of the other types and errors", vqp(0, {}, 4, 5),
             "VQPv1 Response, Reconfirm Message, error-code Wrong VTP domain (5), length 8"},
            {"an unknown type and error", vqp(0, {}, 9, 7),
             "VQPv1 unknown (9) Message, error-code unknown (7), length 8"},
            {"version 2", vqp(0, {}, 1, 0, 2), "VQP version 2 packet not supported"},
            {"claims 3, holds 2", vqp(3, {client, port}),
             head_v(29, 3) + object_line("Client IP Address", 0xc01, 4) + "192.0.2.5 (0xc0000205)" +
                 object_line("Port Name", 0xc02, 5) + "Fa0/1",
             v1},
            {"claims 1, holds 2", vqp(1, {client, port}),
             head_v(29, 1) + object_line("Client IP Address", 0xc01, 4) + "192.0.2.5 (0xc0000205)", v1},
            {"a client address of 5 bytes", vqp(1, {object(0xc01, from_hex("c000020500"))}),
             head_v(19, 1) + object_line("Client IP Address", 0xc01, 5) + " (invalid)", v1},
            {"a MAC address of 4 bytes", vqp(1, {object(0xc08, from_hex("00112233"))}),
             head_v(18, 1) + object_line("MAC Address", 0xc08, 4) + " (invalid)", v1},
            {"a zero type ends the message", vqp(2, {object(0, {1}), client}),
             head_v(25, 2) + object_line("Unknown", 0, 1), v1},
            {"a zero length ends the message", vqp(2, {object(0xc02, {}), client}),
             head_v(24, 2) + object_line("Port Name", 0xc02, 0), v1},
            {"a value longer than the message",
             vqp(1, {client}),
             head_v(17, 1) + object_line("Client IP Address", 0xc01, 4) + " (invalid)",
             v1,
             {},
             17},
            {"an object header longer than the message", vqp(1, {client}), head_v(12, 1) + " (invalid)", v1, {}, 12},
            {"a value longer than the message, captured to its end", vqp(1, {client}),
             head_v(17, 1) + object_line("Client IP Address", 0xc01, 4) + " (invalid)", v1, 17, 17},
            {"an object header longer than the message, captured to its end", vqp(1, {client}),
             head_v(12, 1) + " (invalid)", v1, 12, 12},
            {"a value past the capture", vqp(1, {client}),
             head_v(18, 1) + object_line("Client IP Address", 0xc01, 4) + " [|vqp]", v1, 17},
            {"an object header past the capture", vqp(1, {client}), head_v(18, 1) + " [|vqp]", v1, 13},
            {"7 bytes, 8 captured", vqp(0, {}), " (invalid)", {}, {}, 7},
            {"7 bytes captured", vqp(0, {}), " [|vqp]", {}, 7, 7},
        });
}

TEST(vqp, reached_from_udp)
{
    const bytes message = vqp(1, {client});
    auto frame = [&](uint16_t source, uint16_t destination) {
        return frames::ethernet(
            {}, frames::ipv4({}, frames::udp({.source_port = source, .destination_port = destination}, message)));
    };
    const std::string text = "VQPv1 Request, Join Port Message, error-code No error (0), length 18\n";
    run_cases({
        {"destination port 1589", {frame(1024, 1589)}, {}, "IP 192.0.2.1.1024 > 192.0.2.2.1589: " + text},
        {"source port 1589", {frame(1589, 1024)}, {}, "IP 192.0.2.1.1589 > 192.0.2.2.1024: " + text},
        {"a first IPv4 fragment ending inside the header",
         {frames::udp_first_fragment({.source_port = 1024, .destination_port = 1589}, message, 6)},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.1589:  [|vqp]\n"},
        {"a first IPv6 fragment ending inside a value",
         {frames::udp_first_fragment({.source_port = 1024, .destination_port = 1589}, message, 17, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 33) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|25) 1024 > 1589: \n\tVQPv1, Request, Join Port Message, error-code No error (0), seq "
         "0x00001234, items 1, length 18\n\t  Client IP Address Object (0x00000c01), length 4, value:  [|vqp]\n"},
    });
}

TEST(vqp, every_cut_is_marked)
{
    control_test::expect_cuts_marked(vqp_print, join, " [|vqp]");
}
