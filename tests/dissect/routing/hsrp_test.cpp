#include "dissect/routing/hsrp.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::run;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

// Hello from the active router of group 1: hello 3s, hold 10s, priority 100.
bytes hsrp(const std::string& head, const std::string& auth = "cisco")
{
    bytes text = frames::text(auth);
    text.resize(8, 0);
    return concat({from_hex(head), text, frames::ipv4_address("192.0.2.254")});
}

const bytes hello = hsrp("00 00 10 03 0a 64 01 00");

} // namespace

TEST(hsrp, messages)
{
    run(hsrp_print,
        {
            {"hello", hello, "HSRPv0-hello 20: state=active group=1 addr=192.0.2.254"},
            {"hello -v", hello,
             "HSRPv0-hello 20: state=active group=1 addr=192.0.2.254 hellotime=3s holdtime=10s priority=100 "
             "auth=\"cisco\"",
             verbosity(1)},
            {"resign from standby, long hold time", hsrp("00 02 08 03 b4 64 02 00", "12345678"),
             "HSRPv0-resign 20: state=standby group=2 addr=192.0.2.254 hellotime=3s holdtime=3m priority=100 "
             "auth=\"12345678\"",
             verbosity(1)},
            {"unknown op code and state, reserved byte set", hsrp("00 03 03 03 0a 64 01 05"),
             "HSRPv0-unknown (3) 20: state=Unknown (3) group=1 [reserved=5!] addr=192.0.2.254"},
            {"version 1 prints only the version", from_hex("01 00 10"), "HSRPv1"},
            {"cut before the address", hello, "HSRPv0-hello 20: state=active group=1  [|hsrp]", {}, 18},
        });
}

TEST(hsrp, from_udp)
{
    auto over_udp = [](std::optional<uint16_t> udp_length) {
        return frames::ethernet(
            {},
            frames::ipv4({.destination = "224.0.0.2", .ttl = 1},
                         frames::udp({.source_port = 1985, .destination_port = 1985, .length = udp_length}, hello)));
    };
    const std::string head = "IP 192.0.2.1.1985 > 224.0.0.2.1985: HSRPv0-hello ";
    dissect_test::run_cases({
        {"whole", {over_udp({})}, {}, head + "20: state=active group=1 addr=192.0.2.254\n"},
        // The address and the text lie after the datagram, though in the frame.
        {"a datagram of length 18",
         {over_udp(18)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 1, id 1, offset 0, flags [none], proto UDP (17), length 48)\n    192.0.2.1.1985 > "
         "224.0.0.2.1985: HSRPv0-hello 10: state=active group=1  (invalid)\n"},
        {"a first IPv4 fragment ending before the address",
         {frames::udp_first_fragment({.source_port = 1985, .destination_port = 1985}, hello, 18)},
         {},
         "IP 192.0.2.1.1985 > 192.0.2.2.1985: HSRPv0-hello 20: state=active group=1  [|hsrp]\n"},
        {"a first IPv6 fragment ending before the address",
         {frames::udp_first_fragment({.source_port = 1985, .destination_port = 1985}, hello, 18, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|26) 1985 > 1985: HSRPv0-hello 20: state=active group=1  [|hsrp]\n"},
    });
}
