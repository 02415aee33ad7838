#include "tests/dissect/routing/ospf_test_support.h"

using namespace ospf_test;
using app_test::verbosity;

namespace
{

// Mask 255.255.255.0, hello 10, options, priority 1, dead 40, DR 192.0.2.1, no BDR.
bytes hello_body(uint8_t options, const bytes& neighbours = {})
{
    return concat({from_hex("ffffff00 000a"), {options, 1}, from_hex("00000028 c0000201 00000000"), neighbours});
}

// MTU 1500, options, flags, sequence 0x1234.
bytes dd_body(uint8_t options, uint8_t flags, const bytes& headers = {})
{
    return concat({from_hex("05dc"), {options, flags}, from_hex("00001234"), headers});
}

const std::string backbone = "\n\tRouter-ID 192.0.2.1, Backbone Area, Authentication Type: none (0)";

} // namespace

TEST(ospf2, packet_types)
{
    const bytes hello = ospf2({}, hello_body(0x02));
    const bytes lsa_header = lsa2({.type = 1}, {});
    const bytes dd = ospf2({.type = 2}, dd_body(0x42, 0x07, lsa_header));
    const bytes request = ospf2({.type = 3}, from_hex("00000001 c0000201 c0000202  0000000a 04000007 c0000203"));
    const bytes update = ls_update2({lsa2({.type = 2}, from_hex("ffffff00 c0000201"))});
    const bytes ack = ospf2({.type = 5}, lsa_header);
    const std::string header_lines = "\n\t  Advertising Router 192.0.2.1, seq 0x80000001, age 3s, length 0"
                                     "\n\t    Router LSA (1), LSA-ID: 192.0.2.1\n\t    Options: [External]";
    run_ospf2({
        {"hello", hello, "OSPFv2, Hello, length 44"},
        {"hello -v", hello,
         "OSPFv2, Hello, length 44" + backbone +
             "\n\tOptions [External]\n\t  Hello Timer 10s, Dead Timer 40s, Mask 255.255.255.0, Priority 1"
             "\n\t  Designated Router 192.0.2.1",
         verbosity(1)},
        {"hello with neighbours in an area",
         ospf2({.area = "0.0.0.1"}, hello_body(0x00, from_hex("c0000202 c0000203"))),
         "OSPFv2, Hello, length 52\n\tRouter-ID 192.0.2.1, Area 0.0.0.1, Authentication Type: none (0)"
         "\n\tOptions [none]\n\t  Hello Timer 10s, Dead Timer 40s, Mask 255.255.255.0, Priority 1"
         "\n\t  Designated Router 192.0.2.1\n\t  Neighbor List:\n\t    192.0.2.2\n\t    192.0.2.3",
         verbosity(1)},
        {"database description", dd, "OSPFv2, Database Description, length 52"},
        {"database description -v", dd,
         "OSPFv2, Database Description, length 52" + backbone +
             "\n\tOptions [External, Opaque], DD Flags [Init, More, Master], MTU: 1500, Sequence: 0x00001234" +
             header_lines,
         verbosity(1)},
        {"request", request, "OSPFv2, LS-Request, length 48"},
        {"request -v", request,
         "OSPFv2, LS-Request, length 48" + backbone +
             "\n\t  Advertising Router: 192.0.2.2, Router LSA (1), LSA-ID: 192.0.2.1"
             "\n\t  Advertising Router: 192.0.2.3, Area Local Opaque LSA (10), Opaque-Type: Router Information LSA "
             "(4), Opaque-ID: 7",
         verbosity(1)},
        {"update", update, "OSPFv2, LS-Update, length 56"},
        {"update -v", update,
         update2_head(56, "1 LSA") + "\n\t  LSA #1\n\t  Advertising Router 192.0.2.1, seq 0x80000001, age 3s, length 8"
                                     "\n\t    Network LSA (2), LSA-ID: 192.0.2.1\n\t    Options: [External]"
                                     "\n\t    Mask 255.255.255.0\n\t    Connected Routers:\n\t      192.0.2.1",
         verbosity(1)},
        {"update without LSAs", ls_update2({}), update2_head(28, "0 LSAs"), verbosity(1)},
        {"ack", ack, "OSPFv2, LS-Ack, length 44"},
        {"ack -v", ack, "OSPFv2, LS-Ack, length 44" + backbone + header_lines, verbosity(1)},
        {"unknown type", ospf2({.type = 7}, {}), "OSPFv2, unknown LS-type 7, length 24", verbosity(1)},
        {"version 3 over IPv4", ospf2({.version = 3}, hello_body(0)),
         "OSPFv3, Hello, length 44" + backbone + " ospf [version 3]", verbosity(1)},
    });
}

TEST(ospf2, header_checks)
{
    const bytes short_lsa = lsa2({.length = 10}, {});
    run_ospf2({
        // The bytes after the packet's length are not the hello's fields.
        {"a header length that leaves out the backup router is invalid", ospf2({.length = 40}, hello_body(0)),
         "OSPFv2, Hello, length 44 [len 40]" + backbone +
             "\n\tOptions [none]\n\t  Hello Timer 10s, Dead Timer 40s, Mask 255.255.255.0, Priority 1"
             "\n\t  Designated Router 192.0.2.1 (invalid)",
         verbosity(1)},
        {"a hello whose header length holds only the header", ospf2({.length = 24}, hello_body(0x10)),
         "OSPFv2, Hello, length 44 [len 24]" + backbone + " (invalid)", verbosity(1)},
        {"a DD whose header length leaves out the sequence number", ospf2({.type = 2, .length = 28}, dd_body(0, 1)),
         "OSPFv2, Database Description, length 32 [len 28]" + backbone +
             "\n\tOptions [none], DD Flags [Master], MTU: 1500 (invalid)",
         verbosity(1)},
        {"an update whose header length leaves out the count", concat({ospf2({.type = 4, .length = 24}, {}), be32(1)}),
         "OSPFv2, LS-Update, length 28 [len 24]" + backbone + " (invalid)", verbosity(1)},
        {"a bogus LSA header ends the DD list", ospf2({.type = 2}, dd_body(0, 0, concat({short_lsa, short_lsa}))),
         "OSPFv2, Database Description, length 72" + backbone +
             "\n\tOptions [none], DD Flags [none], MTU: 1500, Sequence: 0x00001234"
             "\n\t    Bogus length 10 < header (20)",
         verbosity(1)},
        {"a request entry the packet's length cuts is invalid, not cut",
         ospf2({.type = 3}, from_hex("00000001 c0000201 c0000202 00000001")),
         "OSPFv2, LS-Request, length 40" + backbone +
             "\n\t  Advertising Router: 192.0.2.2, Router LSA (1), LSA-ID: 192.0.2.1 (invalid)",
         verbosity(1)},
        {"header not captured", ospf2({}, hello_body(0)), " [|ospf2]", verbosity(1), 12},
        {"body not captured", ospf2({}, hello_body(0)),
         "OSPFv2, Hello, length 44" + backbone + "\n\tOptions [none] [|ospf2]", verbosity(1), 32},
        {"unknown authentication type ends the packet", ospf2({.auth_type = 9}, hello_body(0)),
         "OSPFv2, Hello, length 44\n\tRouter-ID 192.0.2.1, Backbone Area, Authentication Type: unknown (9)",
         verbosity(1)},
    });
}

TEST(ospf2, authentication)
{
    const std::string hello_lines = "\n\tOptions [none]\n\t  Hello Timer 10s, Dead Timer 40s, Mask 255.255.255.0, "
                                    "Priority 1\n\t  Designated Router 192.0.2.1";
    // The digest would read as two more neighbours if it were not cut off.
    const bytes md5 = concat({ospf2({.auth_type = 2, .auth = from_hex("0000 07 10 12345678")}, hello_body(0)),
                              from_hex("c0000209 c000020a c000020b c000020c")});
    run_ospf2({
        {"simple password", ospf2({.auth_type = 1, .auth = from_hex("736563726574 0000")}, hello_body(0)),
         "OSPFv2, Hello, length 44\n\tRouter-ID 192.0.2.1, Backbone Area, Authentication Type: simple (1)"
         "\n\tSimple text password: secret" +
             hello_lines,
         verbosity(1)},
        {"password of 8 bytes with a control byte",
         ospf2({.auth_type = 1, .auth = from_hex("61 62 01 63 64 65 66 67")}, hello_body(0)),
         "OSPFv2, Hello, length 44\n\tRouter-ID 192.0.2.1, Backbone Area, Authentication Type: simple (1)"
         "\n\tSimple text password: ab^Acdefg" +
             hello_lines,
         verbosity(1)},
        {"MD5: the digest is not read", md5,
         "OSPFv2, Hello, length 44\n\tRouter-ID 192.0.2.1, Backbone Area, Authentication Type: MD5 (2)"
         "\n\tKey-ID: 7, Auth-Length: 16, Crypto Sequence Number: 0x12345678" +
             hello_lines,
         verbosity(1)},
        {"MD5 without -v", md5, "OSPFv2, Hello, length 44"},
        // Too short for the header, it cannot say how it is authenticated.
        {"a length shorter than the digest", md5, "OSPFv2, Hello, length 10 (invalid)", {}, std::nullopt, 10},
        {"a length shorter than the digest -v", md5, "OSPFv2, Hello, length 10 (invalid)", verbosity(1), std::nullopt,
         10},
        {"MD5 with no room for the header before the digest",
         md5,
         "OSPFv2, Hello, length 30 (invalid)",
         {},
         std::nullopt,
         30},
        {"MD5 with only the header before the digest", md5,
         "OSPFv2, Hello, length 24 [len 44]\n\tRouter-ID 192.0.2.1, Backbone Area, Authentication Type: MD5 (2)"
         "\n\tKey-ID: 7, Auth-Length: 16, Crypto Sequence Number: 0x12345678 (invalid)",
         verbosity(1), std::nullopt, 40},
    });
}

TEST(ospf2, link_local_signalling)
{
    const bytes lls = concat({from_hex("abcd 0008  0001 0004 00000003  0002 0014 00000099"), bytes(16, 0)});
    const std::string lls_lines = "\n\t  LLS: checksum: 0xabcd, length: 8\n\t    Extended Options (1), length: 4"
                                  "\n\t      Options: 0x00000003 [LSDB resync, Restart]"
                                  "\n\t    MD5 Authentication (2), length: 20\n\t      Sequence number: 0x00000099";
    const std::string hello_head = "OSPFv2, Hello, length 80 [len 44]" + backbone +
                                   "\n\tOptions [LLS]\n\t  Hello Timer 10s, Dead Timer 40s, Mask 255.255.255.0, "
                                   "Priority 1\n\t  Designated Router 192.0.2.1";
    // A TLV too short for its word, then a whole one: the word is not read
    // from the next TLV, and the walk goes on where the short one ends.
    const bytes odd_lengths = from_hex("0000 0004  0001 0002 0000  0001 0004 00000001");
    run_ospf2({
        {"after a hello", concat({ospf2({}, hello_body(0x10)), lls}), hello_head + lls_lines, verbosity(1)},
        {"after a DD", concat({ospf2({.type = 2}, dd_body(0x10, 0)), from_hex("0000 0004 0001 0004 00000000")}),
         "OSPFv2, Database Description, length 44 [len 32]" + backbone +
             "\n\tOptions [LLS], DD Flags [none], MTU: 1500, Sequence: 0x00001234"
             "\n\t  LLS: checksum: 0x0000, length: 4\n\t    Extended Options (1), length: 4"
             "\n\t      Options: 0x00000000 [?]",
         verbosity(1)},
        {"lengths that differ from the standard ones", concat({ospf2({}, hello_body(0x10)), odd_lengths}),
         "OSPFv2, Hello, length 62 [len 44]" + backbone +
             "\n\tOptions [LLS]\n\t  Hello Timer 10s, Dead Timer 40s, Mask 255.255.255.0, Priority 1"
             "\n\t  Designated Router 192.0.2.1\n\t  LLS: checksum: 0x0000, length: 4"
             "\n\t    Extended Options (1), length: 2 [should be 4]"
             "\n\t    Extended Options (1), length: 4\n\t      Options: 0x00000001 [LSDB resync]",
         verbosity(1)},
        {"no LLS option, trailing bytes ignored", concat({ospf2({}, hello_body(0)), lls}),
         "OSPFv2, Hello, length 80 [len 44]" + backbone +
             "\n\tOptions [none]\n\t  Hello Timer 10s, Dead Timer 40s, Mask 255.255.255.0, Priority 1"
             "\n\t  Designated Router 192.0.2.1",
         verbosity(1)},
        {"MD5: the block would start past the shortened length",
         concat({ospf2({.auth_type = 2, .auth = from_hex("0000 01 10 00000001")}, hello_body(0x10)), bytes(24, 0)}),
         "OSPFv2, Hello, length 52 [len 44]\n\tRouter-ID 192.0.2.1, Backbone Area, Authentication Type: MD5 (2)"
         "\n\tKey-ID: 1, Auth-Length: 16, Crypto Sequence Number: 0x00000001"
         "\n\tOptions [LLS]\n\t  Hello Timer 10s, Dead Timer 40s, Mask 255.255.255.0, Priority 1"
         "\n\t  Designated Router 192.0.2.1\n\t[LLS truncated]",
         verbosity(1)},
    });
}

TEST(ospf2, reached_over_ipv4)
{
    dissect_test::runner r;
    const bytes frame = frames::ethernet({}, frames::ipv4({.protocol = 89}, ospf2({}, hello_body(0))));
    EXPECT_EQ(r.dissect({frame}), "IP 192.0.2.1 > 192.0.2.2: OSPFv2, Hello, length 44\n");
}

TEST(ospf2, datagram_ends_the_packet)
{
    const bytes md5 = concat({ospf2({.auth_type = 2, .auth = from_hex("0000 07 10 12345678")}, hello_body(0)),
                              from_hex("c0000209 c000020a c000020b c000020c")});
    auto over_ipv4 = [](const bytes& packet) { return frames::ethernet({}, frames::ipv4({.protocol = 89}, packet)); };
    const std::string ip = "IP 192.0.2.1 > 192.0.2.2: ";
    const std::string backbone_md5 = "\n\tRouter-ID 192.0.2.1, Backbone Area, Authentication Type: MD5 (2)";
    dissect_test::run_cases({
        {"a datagram shorter than the digest",
         {over_ipv4(bytes(md5.begin(), md5.begin() + 10))},
         {},
         ip + "OSPFv2, Hello, length 10 (invalid)\n"},
        {"MD5 with no room for the header before the digest",
         {over_ipv4(bytes(md5.begin(), md5.begin() + 30))},
         {},
         ip + "OSPFv2, Hello, length 30 (invalid)\n"},
        // The digest is not in the frame: nothing past the frame is taken for cut.
        {"an IP length past the frame captured whole",
         {frames::ethernet(
             {}, frames::ipv4({.protocol = 89, .total_length = 20 + 60}, bytes(md5.begin(), md5.begin() + 30)))},
         {.verbose = 1},
         "IP [total length 80 > length 50] (invalid) (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto OSPF (89), "
         "length 80)\n    192.0.2.1 > 192.0.2.2: OSPFv2, Hello, length 44" +
             backbone_md5 + "\n\tKey-ID: 7, Auth-Length: 16, Crypto Sequence Number: 0x12345678 (invalid)\n"},
        {"cut by the capture inside the header",
         {.data = over_ipv4(md5), .captured_length = 14 + 20 + 1},
         {},
         ip + " [|ospf2]\n"},
        // A first fragment's end is where the capture of the packet ends.
        {"a first fragment ending inside the header", {frames::ip_first_fragment(89, md5, 10)}, {}, ip + " [|ospf2]\n"},
        {"a first fragment ending inside the body, the digest after it",
         {frames::ip_first_fragment(89, md5, 40)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto OSPF (89), length 60)\n    192.0.2.1 > 192.0.2.2: "
         "OSPFv2, Hello, length 44" +
             backbone_md5 + "\n\tKey-ID: 7, Auth-Length: 16, Crypto Sequence Number: 0x12345678 [|ospf2]\n"},
        {"a first fragment ending inside the digest",
         {frames::ip_first_fragment(89, md5, 50)},
         {},
         ip + "OSPFv2, Hello, length 44\n"},
        {"a hello in a first fragment",
         {frames::ip_first_fragment(89, ospf2({}, hello_body(0)), 30)},
         {},
         ip + "OSPFv2, Hello, length 30\n"},
    });
}

// Past the frame's end an LSA is malformed, though the capture ends before it too.
TEST(ospf2, lsa_past_the_frame_is_invalid_even_when_cut)
{
    const bytes first = lsa2({}, from_hex("00 00 0000"));
    const bytes update = ls_update2({first, lsa2({.type = 2}, from_hex("ffffff00 c0000202"))});
    const size_t frame_end = 24 + 4 + first.size() + 4; // four bytes into the second LSA's header
    const bytes frame = frames::ethernet(
        {}, frames::ipv4({.protocol = 89, .total_length = static_cast<uint16_t>(20 + update.size())},
                         bytes(update.begin(), update.begin() + static_cast<std::ptrdiff_t>(frame_end))));
    const std::string head =
        "IP [total length 100 > length 76] (invalid) (tos 0x0, ttl 64, id 1, offset 0, flags [none], "
        "proto OSPF (89), length 100)\n    192.0.2.1 > 192.0.2.2: " +
        update2_head(80, "2 LSAs") +
        "\n\t  LSA #1\n\t  Advertising Router 192.0.2.1, seq 0x80000001, age 3s, length 4"
        "\n\t    Router LSA (1), LSA-ID: 192.0.2.1\n\t    Options: [External]"
        "\n\t    Router LSA Options: [none]";
    dissect_test::run_cases({
        {"cut past the frame's end",
         {.data = frame, .captured_length = frame.size() - 2},
         {.verbose = 1},
         head + "\n\t  LSA #2 (invalid)\n"},
        {"cut inside the frame",
         {.data = frame, .captured_length = frame.size() - 6},
         {.verbose = 1},
         head + " [|ospf2]\n"},
    });
}
