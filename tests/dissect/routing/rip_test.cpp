#include "dissect/routing/rip.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::run;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

const bytes v2_route = from_hex("0002 0000 0a000000 ff000000 00000000 00000001");
const std::string v2_route_text = "\n\t  AFI IPv4,        10.0.0.0/8 , tag 0x0000, metric: 1, next-hop: self";

const bytes ripng_entry1 = from_hex("20010db8000000010000000000000000 0000 40 01");
const bytes ripng_entry2 = from_hex("20010db8000000020000000000000000 002a 30 10");
const bytes ripng_response = concat({from_hex("02 01 0000"), ripng_entry1, ripng_entry2});

} // namespace

TEST(rip, version_2)
{
    const bytes response = concat({from_hex("02 02 0000"), v2_route});
    run(rip_print,
        {
            {"response", response, "RIPv2, Response, length: 24"},
            {"response -v", response, "\n\tRIPv2, Response, length: 24, routes: 1 or less" + v2_route_text,
             verbosity(1)},
            {"-vv adds a dump of the message", response,
             "\n\tRIPv2, Response, length: 24, routes: 1 or less" + v2_route_text +
                 "\n\t0x0000:  0202 0000 0002 0000 0a00 0000 ff00 0000\n\t0x0010:  0000 0000 0000 0001",
             verbosity(2)},
            {"mask that is not contiguous, a next hop and a tag",
             from_hex("01 02 0000  0002 0102 c0000200 ff00ff00 c0000201 00000010"),
             "\n\tRIPv2, Request, length: 24, routes: 1 or less"
             "\n\t  AFI IPv4,       192.0.2.0/-1, tag 0x0102, metric: 16, next-hop: 192.0.2.1",
             verbosity(1)},
            {"family 0", from_hex("01 02 0000  0000 0000 00000000 00000000 00000000 00000010"),
             "\n\tRIPv2, Request, length: 24, routes: 1 or less"
             "\n\t  AFI 0,         0.0.0.0/0 , tag 0x0000, metric: 16, next-hop: self",
             verbosity(1)},
            {"unknown family", from_hex("02 02 0000  001c 0000 01020304 05060708 090a0b0c 0d0e0f10"),
             "\n\tRIPv2, Response, length: 24, routes: 1 or less\n\t  AFI IPv6"
             "\n\t  0x0000:  0102 0304 0506 0708 090a 0b0c 0d0e 0f10",
             verbosity(1)},
            {"simple password, then a route",
             concat({from_hex("02 02 0000  ffff 0002"), frames::text("hunter2"), bytes(9, 0), v2_route}),
             "\n\tRIPv2, Response, length: 44, routes: 2 or less\n\t  Simple Text Authentication data: hunter2" +
                 v2_route_text,
             verbosity(1)},
            {"cryptographic header, then a route",
             concat({from_hex("02 02 0000  ffff 0003 002c 01 14 00000005 00000000 00000000"), v2_route}),
             "\n\tRIPv2, Response, length: 44, routes: 2 or less"
             "\n\t  Auth header: Packet Len 44, Key-ID 1, Auth Data Len 20, SeqNo 5, MBZ 0, MBZ 0" +
                 v2_route_text,
             verbosity(1)},
            {"authentication trailer takes the rest",
             concat({from_hex("02 02 0000"), v2_route, from_hex("ffff 0001 01020304 05060708")}),
             "\n\tRIPv2, Response, length: 36, routes: 1 or less" + v2_route_text +
                 "\n\t  Auth trailer:\n\t  0x0000:  0102 0304 0506 0708",
             verbosity(1)},
            {"unknown authentication", from_hex("02 02 0000  ffff 0009 0102"),
             "\n\tRIPv2, Response, length: 10, routes: 0 or less\n\t  Unknown (9) Authentication data:"
             "\n\t  0x0000:  0102",
             verbosity(1)},
        });
}

TEST(rip, entries_that_do_not_fit)
{
    const bytes unknown_family = from_hex("02 02 0000  001c 0000 01020304 05060708 090a0b0c 0d0e0f10");
    const bytes password = concat({from_hex("02 02 0000  ffff 0002"), frames::text("hunter2"), bytes(9, 0)});
    const bytes password_then_route = concat({password, v2_route});
    run(rip_print,
        {
            {"a route cut short by the capture", concat({from_hex("02 02 0000"), v2_route}),
             "\n\tRIPv2, Response, length: 24, routes: 1 or less [|rip]", verbosity(1), 20},
            // The length ending inside an entry makes it too long, not cut, and
            // none of its fields is read from the bytes after the message.
            {"a route cut short by the length", concat({from_hex("02 02 0000"), v2_route}),
             "\n\tRIPv2, Response, length: 14, routes: 0 or less [remaining entries length 10 < 20] (invalid)",
             verbosity(1), std::nullopt, 14},
            {"a password entry longer than what is left",
             concat({from_hex("02 02 0000  ffff 0002"), frames::text("pw"), frames::text("ABCDEFGHIJKLMN")}),
             "\n\tRIPv2, Response, length: 10, routes: 0 or less [remaining entries length 6 < 20] (invalid)",
             verbosity(1), std::nullopt, 10},
            {"cryptographic header cut short by the length", from_hex("02 02 0000  ffff 0003 002c 01 14 00000005"),
             "\n\tRIPv2, Response, length: 16, routes: 0 or less [remaining entries length 12 < 20] (invalid)",
             verbosity(1)},
            // An entry the capture cuts inside the message is cut, whatever
            // its family: what is printed of it, then the marker.
            {"an entry of an unknown family cut by the capture", unknown_family,
             "\n\tRIPv2, Response, length: 24, routes: 1 or less\n\t  AFI IPv6"
             "\n\t  0x0000:  0102 0304 0506 0708 090a 0b0c [|rip]",
             verbosity(1), 20},
            {"an entry of an unknown family cut by the length", unknown_family,
             "\n\tRIPv2, Response, length: 14, routes: 0 or less [remaining entries length 10 < 20] (invalid)",
             verbosity(1), std::nullopt, 14},
            {"a password cut by the capture after its NUL", password_then_route,
             "\n\tRIPv2, Response, length: 44, routes: 2 or less\n\t  Simple Text Authentication data: hunter2 [|rip]",
             verbosity(1), 20},
            {"a last password entry cut by the capture after its NUL", password,
             "\n\tRIPv2, Response, length: 24, routes: 1 or less\n\t  Simple Text Authentication data: hunter2 [|rip]",
             verbosity(1), 16},
            {"a password cut by the capture before its NUL", password,
             "\n\tRIPv2, Response, length: 24, routes: 1 or less\n\t  Simple Text Authentication data: hunt [|rip]",
             verbosity(1), 12},
            {"a route after a password cut by the capture", password_then_route,
             "\n\tRIPv2, Response, length: 44, routes: 2 or less\n\t  Simple Text Authentication data: hunter2 [|rip]",
             verbosity(1), 30},
            // The entries run to the message's end: the capture ending
            // between two of them is shown.
            {"cut where the next entry starts", password_then_route,
             "\n\tRIPv2, Response, length: 44, routes: 2 or less\n\t  Simple Text Authentication data: hunter2 [|rip]",
             verbosity(1), 24},
            {"cut where the entries start", password_then_route,
             "\n\tRIPv2, Response, length: 44, routes: 2 or less [|rip]", verbosity(1), 4},
            {"fewer than 4 bytes captured", from_hex("02 02 0000"), " [|rip]", verbosity(1), 3},
            {"a message of 3 bytes", from_hex("02 02 00"), " (invalid)", verbosity(1)},
            {"payload outside the capture", {}, " [|rip]", verbosity(1), std::nullopt, 24},
        });
}

TEST(rip, version_1_and_other_commands)
{
    const bytes v1_route = from_hex("0002 0000 c0000200 00000000 00000000 00000002");
    run(rip_print,
        {
            {"response", concat({from_hex("02 01 0000"), v1_route}),
             "\n\tRIPv1, Response, length: 24, routes: 1\n\t  192.0.2.0, metric: 2", verbosity(1)},
            {"family 0", from_hex("01 01 0000  0000 0000 00000000 00000000 00000000 00000010"),
             "\n\tRIPv1, Request, length: 24, routes: 1\n\t  AFI 0, 0.0.0.0, metric: 16", verbosity(1)},
            {"must-be-zero field set", from_hex("02 01 0000  0002 0000 c0000200 00000001 00000000 00000002"),
             "\n\tRIPv1, Response, length: 24, routes: 1\n\t  0x0000:  0002 0000 c000 0200 0000 0001 0000 0000"
             "\n\t  0x0010:  0000 0002",
             verbosity(1)},
            {"unknown family", from_hex("02 01 0000  0007 0000 01020304 05060708 090a0b0c 0d0e0f10"),
             "\n\tRIPv1, Response, length: 24, routes: 1\n\t AFI ISO, "
             "\n\t  0x0000:  0102 0304 0506 0708 090a 0b0c 0d0e 0f10",
             verbosity(1)},
            {"request of 24 bytes, 16 of its entry captured", concat({from_hex("01 01 0000"), v1_route}),
             "\n\tRIPv1, Request, length: 24, routes: 1 [|rip]", verbosity(1), 20},
            {"unknown version", concat({from_hex("02 03 0000"), v1_route}),
             "\n\tRIPv3, Response, length: 24, unknown version", verbosity(1)},
            {"trace on: nothing decoded", from_hex("03 01 0000"), "\n\tRIPv1, Trace on, length: 4", verbosity(1)},
            {"command 5: one dump at -v", from_hex("05 02 0000 0102"),
             "\n\tRIPv2, unknown command (5), length: 6\n\t0x0000:  0502 0000 0102", verbosity(1)},
            {"... and one at -vv", from_hex("05 02 0000 0102"),
             "\n\tRIPv2, unknown command (5), length: 6\n\t0x0000:  0502 0000 0102", verbosity(2)},
            {"no -v", from_hex("05 02 0000 0102"), "RIPv2, unknown command (5), length: 6"},
        });
}

TEST(ripng, requests_and_responses)
{
    run(ripng_print,
        {
            {"request for the whole table", concat({from_hex("01 01 0000"), bytes(19, 0), {16}}), " ripng-req dump"},
            {"request for routes", concat({from_hex("01 01 0000"), ripng_entry1}), " ripng-req 1: 2001:db8:0:1::/64"},
            {"response of 44 bytes", ripng_response,
             " ripng-resp 2: 2001:db8:0:1::/64 (1) 2001:db8:0:2::/48 [42] (16)"},
            {"... at -vv", ripng_response, " ripng-resp 2:\n\t2001:db8:0:1::/64 (1)\n\t2001:db8:0:2::/48 [42] (16)",
             verbosity(2)},
            {"response of 50 bytes", concat({ripng_response, bytes(6, 0)}),
             " ripng-resp 2[50]: 2001:db8:0:1::/64 (1) 2001:db8:0:2::/48 [42] (16) (invalid)"},
            {"version 2", from_hex("02 02 0000"), "ripng [version 2, must be 1] (invalid)"},
            {"unknown command", from_hex("05 01 0000"), " ripng-5 ?? 4 (invalid)"},
            {"request of 3 bytes", from_hex("01 01 00"), " (invalid)"},
            {"a message of 1 byte", from_hex("01"), " (invalid)"},
            {"an entry cut short by the capture",
             ripng_response,
             " ripng-resp 2: 2001:db8:0:1::/64 (1)  [|ripng]",
             {},
             30},
        });
}

TEST(rip, reached_over_udp)
{
    const bytes v2_response = concat({from_hex("02 02 0000"), v2_route});
    const frames::udp_fields rip_ports{.source_port = 520, .destination_port = 520};
    const frames::udp_fields ripng_ports{.source_port = 521, .destination_port = 521};
    dissect_test::run_cases({
        {"RIPv2",
         {frames::ethernet({}, frames::ipv4({}, frames::udp(rip_ports, v2_response)))},
         {},
         "IP 192.0.2.1.520 > 192.0.2.2.520: RIPv2, Response, length: 24\n"},
        // A first fragment's end is where the capture of the datagram ends.
        {"RIPv2 in a first IPv4 fragment ending inside the route",
         {frames::udp_first_fragment(rip_ports, v2_response, 12)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto UDP (17), length 40)\n    192.0.2.1.520 > "
         "192.0.2.2.520: \n\tRIPv2, Response, length: 24, routes: 1 or less [|rip]\n"},
        {"RIPv2 in a first IPv6 fragment ending inside the header",
         {frames::udp_first_fragment(rip_ports, v2_response, 2, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|10) 520 > 520:  [|rip]\n"},
        {"RIPng in a first IPv4 fragment ending inside the second entry",
         {frames::udp_first_fragment(ripng_ports, ripng_response, 30)},
         {},
         "IP 192.0.2.1.521 > 192.0.2.2.521:  ripng-resp 2: 2001:db8:0:1::/64 (1)  [|ripng]\n"},
        {"RIPng in a first IPv6 fragment ending inside the header",
         {frames::udp_first_fragment(ripng_ports, ripng_response, 3, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|11) 521 > 521:  ripng-resp 2:  [|ripng]\n"},
    });
}
