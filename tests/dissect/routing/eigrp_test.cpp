#include "dissect/core/context.h"
#include "dissect/lower/atalk.h"
#include "dissect/lower/ipx.h"
#include "dissect/routing/eigrp.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::run;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

// Version 2, the opcode, checksum 0x1234, flags, seq 5, ack 4, VRID 0, AS 100.
bytes eigrp(uint8_t opcode, uint32_t flags, const bytes& tlvs)
{
    return concat({{2, opcode},
                   from_hex("1234"),
                   {static_cast<uint8_t>(flags >> 24), static_cast<uint8_t>(flags >> 16),
                    static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags)},
                   from_hex("00000005 00000004 0000 0064"),
                   tlvs});
}

std::string header(const std::string& opcode, uint32_t tlv_bytes, const std::string& flags = "none")
{
    return "\n\tEIGRP v2, opcode: " + opcode + ", chksum: 0x1234, Flags: [" + flags +
           "]\n\tseq: 0x00000005, ack: 0x00000004, VRID: 0, AS: 100, length: " + std::to_string(tlv_bytes);
}

const bytes parameters = from_hex("0001 000c 01 00 01 00 00 00 000f");
const std::string parameters_text =
    "\n\t  General Parameters TLV (0x0001), length: 12\n\t    holdtime: 15s, k1 1, k2 0, k3 1, k4 0, k5 0";

} // namespace

TEST(eigrp, header)
{
    const bytes hello = eigrp(5, 0, concat({parameters, from_hex("0004 0008 0c 04 01 02")}));
    run(eigrp_print,
        {
            {"hello", hello, "EIGRP Hello, length: 40"},
            {"hello -v", hello,
             header("Hello (5)", 20) + parameters_text +
                 "\n\t  Software Version TLV (0x0004), length: 8\n\t    IOS version: 12.4, EIGRP version 1.2",
             verbosity(1)},
            {"update with flags", eigrp(1, 0x9, {}), header("Update (1)", 0, "Init, End-of-Table"), verbosity(1)},
            {"unknown opcode", eigrp(9, 0, {}), "EIGRP unknown (9), length: 20"},
            {"unknown opcode -v", eigrp(9, 0, {}), header("unknown, type: 9 (9)", 0), verbosity(1)},
            {"version 1", from_hex("01 05 0000 00000000 00000000 00000000 0000 0000"),
             "EIGRP version 1 packet not supported"},
            {"19 bytes long", eigrp(5, 0, {}), "EIGRP Hello, length: 19 (too short, < 20)", verbosity(1), std::nullopt,
             19},
            {"header not captured", eigrp(5, 0, {}), " [|eigrp]", verbosity(1), 19},
        });
}

TEST(eigrp, tlvs)
{
    const bytes internal = from_hex("0102 001c 00000000 00003200 00000100 0005dc 01 ff 01 0000 18 c00002");
    const std::string internal_text =
        "\n\t  IP Internal routes TLV (0x0102), length: 28\n\t    IPv4 prefix:       192.0.2.0/24, nexthop: self"
        "\n\t      delay 128 ms, bandwidth 256 Kbps, mtu 1500, hop 1, reliability 255, load 1";
    run(eigrp_print,
        {
            {"internal route", eigrp(1, 0, internal), header("Update (1)", 28) + internal_text, verbosity(1)},
            {"external route",
             eigrp(1, 0,
                   from_hex("0103 0030 c0000209 c000020a 000000c8 0000002a 00000010 0000 06 40"
                            " 00000064 00000100 0005dc 02 fe 03 0000 08 0a 0000")),
             header("Update (1)", 48) +
                 "\n\t  IP External routes TLV (0x0103), length: 48"
                 "\n\t    IPv4 prefix:        10.0.0.0/8, nexthop: 192.0.2.9"
                 "\n\t      origin-router 192.0.2.10, origin-as 200, origin-proto OSPF, flags [0x40], tag 0x0000002a,"
                 " metric 16"
                 "\n\t      delay 1 ms, bandwidth 256 Kbps, mtu 1500, hop 2, reliability 254, load 3",
             verbosity(1)},
            {"prefix length 33",
             eigrp(1, 0, from_hex("0102 001a 00000000 00003200 00000100 0005dc 01 ff 01 0000 21 00")),
             header("Update (1)", 26) +
                 "\n\t  IP Internal routes TLV (0x0102), length: 26\n\t    illegal prefix length 33",
             verbosity(1)},
            {"AppleTalk internal",
             eigrp(1, 0, from_hex("0202 001c 00640005 00003200 00000100 000258 01 ff 01 0000 0064 0065")),
             header("Update (1)", 28) +
                 "\n\t  AppleTalk Internal routes TLV (0x0202), length: 28"
                 "\n\t     Cable-Range: 100-101, nexthop: 100.5"
                 "\n\t      delay 128 ms, bandwidth 256 Kbps, mtu 600, hop 1, reliability 255, load 1",
             verbosity(1)},
            {"AppleTalk external",
             eigrp(1, 0,
                   from_hex("0203 002c 00000000 00000007 00000008 00000009 04 01 0003"
                            " 00003200 00000100 000258 01 ff 01 0000 00c8 00c9")),
             header("Update (1)", 44) +
                 "\n\t  AppleTalk External routes TLV (0x0203), length: 44"
                 "\n\t     Cable-Range: 200-201, nexthop: self"
                 "\n\t      origin-router 7, origin-as 8, origin-proto RIP, flags [0x01], tag 0x00000009, metric 3"
                 "\n\t      delay 128 ms, bandwidth 256 Kbps, mtu 600, hop 1, reliability 255, load 1",
             verbosity(1)},
            {"AppleTalk cable setup", eigrp(5, 0, from_hex("0204 000c 0064 0065 00000102")),
             header("Hello (5)", 12) +
                 "\n\t  AppleTalk Cable setup TLV (0x0204), length: 12\n\t    Cable-range: 100-101, Router-ID 258",
             verbosity(1)},
            {"authentication dumped at -v", eigrp(5, 0, from_hex("0002 0008 01020304")),
             header("Hello (5)", 8) + "\n\t  Authentication TLV (0x0002), length: 8\n\t    0x0000:  0102 0304",
             verbosity(1)},
            {"... once at -vv", eigrp(5, 0, from_hex("0002 0008 01020304")),
             header("Hello (5)", 8) + "\n\t  Authentication TLV (0x0002), length: 8\n\t    0x0000:  0102 0304",
             verbosity(2)},
            {"-vv dumps a decoded TLV too", eigrp(5, 0, parameters),
             header("Hello (5)", 12) + parameters_text + "\n\t    0x0000:  0100 0100 0000 000f", verbosity(2)},
        });
}

TEST(eigrp, malformed_tlvs)
{
    run(eigrp_print,
        {
            {"general parameters of 11 bytes, the walk goes on",
             eigrp(5, 0, concat({from_hex("0001 000b 01 00 01 00 00 00 00"), parameters})),
             header("Hello (5)", 23) + "\n\t  General Parameters TLV (0x0001), length: 11 (too short, < 12)" +
                 parameters_text,
             verbosity(1)},
            {"... and dumped at -vv", eigrp(5, 0, from_hex("0001 000b 01 00 01 00 00 00 00")),
             header("Hello (5)", 11) + "\n\t  General Parameters TLV (0x0001), length: 11 (too short, < 12)\n\t    "
                                       "0x0000:  0100 0100 0000 00",
             verbosity(2)},
            {"TLV length 3 ends the walk with a dump of the rest",
             eigrp(5, 0, concat({parameters, from_hex("0004 0003 aabbccdd")})),
             header("Hello (5)", 20) + parameters_text + "\n\t    0x0000:  aabb ccdd", verbosity(1)},
            {"TLV longer than the packet", eigrp(5, 0, from_hex("0001 0010 01 00 01 00 00 00 000f")),
             header("Hello (5)", 12) + "\n\t    0x0000:  0100 0100 0000 000f", verbosity(1)},
            {"TLV not captured", eigrp(5, 0, parameters),
             header("Hello (5)", 12) + "\n\t  General Parameters TLV (0x0001), length: 12 [|eigrp]", verbosity(1), 28},
            {"TLV header not captured", eigrp(5, 0, parameters), header("Hello (5)", 12) + " [|eigrp]", verbosity(1),
             22},
            {"TLV header the packet's length cuts: invalid, not cut",
             eigrp(5, 0, concat({parameters, from_hex("0001 00")})),
             header("Hello (5)", 15) + parameters_text + " (invalid)", verbosity(1)},
            {"a prefix the TLV's length leaves out is not read from the next TLV",
             eigrp(1, 0,
                   concat({from_hex("0102 001a 00000000 00000100 00000200 0005dc 01 ff 01 0000 18 0a"), parameters})),
             header("Update (1)", 38) + "\n\t  IP Internal routes TLV (0x0102), length: 26 (too short, < 28)" +
                 parameters_text,
             verbosity(1)},
            {"short route TLVs",
             eigrp(1, 0,
                   from_hex("0102 0008 00000000  0103 0008 00000000  0202 0008 00000000"
                            "  0203 0008 00000000  0204 0008 00000000  0004 0004")),
             header("Update (1)", 44) + "\n\t  IP Internal routes TLV (0x0102), length: 8 (too short, < 26)"
                                        "\n\t  IP External routes TLV (0x0103), length: 8 (too short, < 46)"
                                        "\n\t  AppleTalk Internal routes TLV (0x0202), length: 8 (too short, < 28)"
                                        "\n\t  AppleTalk External routes TLV (0x0203), length: 8 (too short, < 44)"
                                        "\n\t  AppleTalk Cable setup TLV (0x0204), length: 8 (too short, < 12)"
                                        "\n\t  Software Version TLV (0x0004), length: 4 (too short, < 8)",
             verbosity(1)},
        });
}

TEST(eigrp, reached_over_ip)
{
    const bytes hello = eigrp(5, 0, concat({parameters, parameters}));
    const std::string fragment = "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto EIGRP (88), length ";
    dissect_test::run_cases({
        {"whole",
         {frames::ethernet({}, frames::ipv4({.protocol = 88}, eigrp(5, 0, parameters)))},
         {},
         "IP 192.0.2.1 > 192.0.2.2: EIGRP Hello, length: 32\n"},
        // A first fragment's end is where the capture of the packet ends: the
        // TLVs go on past it.
        {"a first fragment ending after a TLV",
         {frames::ip_first_fragment(88, hello, 32)},
         {.verbose = 1},
         fragment + "52)\n    192.0.2.1 > 192.0.2.2: " + header("Hello (5)", 12) + parameters_text + " [|eigrp]\n"},
        {"a first fragment ending inside a TLV's header",
         {frames::ip_first_fragment(88, hello, 34)},
         {.verbose = 1},
         fragment + "54)\n    192.0.2.1 > 192.0.2.2: " + header("Hello (5)", 14) + parameters_text + " [|eigrp]\n"},
        {"a first IPv6 fragment ending inside a TLV",
         {frames::ip_first_fragment(88, hello, 30, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 38) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|30) " +
             header("Hello (5)", 10) + "\n\t  General Parameters TLV (0x0001), length: 12 [|eigrp]\n"},
        // No datagram holds a TLV of 65535 bytes after the packet's header.
        {"a first fragment with a TLV longer than any datagram",
         {frames::ip_first_fragment(88, eigrp(5, 0, concat({from_hex("ffff ffff"), bytes(12, 0)})), 32)},
         {.verbose = 1},
         fragment + "52)\n    192.0.2.1 > 192.0.2.2: " + header("Hello (5)", 12) +
             "\n\t    0x0000:  0000 0000 0000 0000\n"},
    });
}

TEST(eigrp, reached_over_ipx_and_appletalk)
{
    const bytes hello = eigrp(5, 0, parameters);
    const std::string text = header("Hello (5)", 12) + parameters_text;
    const bytes over_ipx =
        concat({from_hex("ffff 003e 0004 00000002 ffffffffffff 85be 00000001 020000000001 85be"), hello});
    const bytes over_ddp = concat({from_hex("0000 0000 0003 0001 04 02 c9 c8 58"), hello});
    dissect_test::runner r(verbosity(1));
    EXPECT_EQ(r.call(over_ipx,
                     [](dissect_context* ctx, const uint8_t* p) {
                         ipx_print(ctx, {p, 62});
                     }),
              "IPX 00000001.02:00:00:00:00:01.85be > 00000002.ff:ff:ff:ff:ff:ff.85be: " + text);
    EXPECT_EQ(r.call(over_ddp,
                     [](dissect_context* ctx, const uint8_t* p) {
                         atalk_print(ctx, {p, 45});
                     }),
              "AT 1.2.200 > 3.4.201: " + text);
}
