#include "dissect/core/unwind.h"
#include "dissect/routing/bgp.h"
#include "tests/dissect/routing/bgp_test.h"

using namespace bgp_test;

namespace
{

const std::string keepalive_line = "\n\tKeepalive Message (4), length: 19";

bgp_case update_case(const char* what, const bytes& withdrawn, const bytes& attributes, const bytes& nlri,
                     const std::string& text, const dissect_test::options& opts = v1)
{
    return {what, update(withdrawn, attributes, nlri), opts, ": BGP" + update_line(withdrawn, attributes, nlri) + text};
}

// Attribute sets nested `levels` deep, each with origin AS 1; the innermost
// holds nothing else.
bytes nested_attribute_sets(int levels)
{
    bytes value = be32(1);
    for (int i = 1; i < levels; ++i)
        value = concat({be32(1), attribute(0xc0, 128, value)});
    return attribute(0xc0, 128, value);
}

} // namespace

TEST(bgp_update, routes)
{
    const bytes slash8 = from_hex("08 0a");
    run_bgp_cases({
        update_case("end of RIB", {}, {}, {}, "\n\t  End-of-Rib Marker (empty NLRI)"),
        update_case("a withdrawn route and nothing else", slash8, {}, {}, "\n\t  Withdrawn routes:\n\t    10.0.0.0/8"),
        update_case("one withdrawn byte is skipped silently", from_hex("00"), {}, {}, ""),
        update_case("illegal withdrawn prefix, then the rest of the message", from_hex("28 0a 00 00 00 00"), {}, slash8,
                    "\n\t  Withdrawn routes:\n\t    (illegal prefix length)\n\t  Updated routes:\n\t    10.0.0.0/8"),
        update_case("reachable routes", {}, {}, from_hex("18 0a 00 00 08 0a"),
                    "\n\t  Updated routes:\n\t    10.0.0.0/24\n\t    10.0.0.0/8"),
        update_case("ADD-PATH identifiers before reachable routes", {}, {},
                    from_hex("00 00 00 01 18 0a 00 00 00 00 00 02 08 0b"),
                    "\n\t  Updated routes:\n\t    10.0.0.0/24   Path Id: 1\n\t    11.0.0.0/8   Path Id: 2"),
        update_case("ADD-PATH identifier before a withdrawn route", from_hex("00 00 00 07 10 c0 a8"), {}, {},
                    "\n\t  Withdrawn routes:\n\t    192.168.0.0/16   Path Id: 7"),
        update_case("an identifier with no prefix after it: plain prefixes", {}, {},
                    from_hex("00 00 00 01 08 0a 00 00 00 00"),
                    "\n\t  Updated routes:\n\t    0.0.0.0/0\n\t    0.0.0.0/0\n\t    0.0.0.0/0\n\t    0.0.0.0/1"
                    "\n\t    0.0.0.0/10\n\t    0.0.0.0/0\n\t    0.0.0.0/0"),
        update_case("illegal reachable prefix ends the message", {}, {}, from_hex("08 0a 21 0a"),
                    "\n\t  Updated routes:\n\t    10.0.0.0/8\n\t    (illegal prefix length)"),
        update_case("reachable prefix longer than the message", {}, {}, from_hex("08 0a 18 0a"),
                    "\n\t  Updated routes:\n\t    10.0.0.0/8\n\t    (illegal prefix length)"),
        update_case("withdrawn prefix longer than the withdrawn routes, then the rest of the message",
                    from_hex("18 0a"), {}, from_hex("08 0b"),
                    "\n\t  Withdrawn routes:\n\t    (illegal prefix length)\n\t  Updated routes:\n\t    11.0.0.0/8"),
        // The message is whole: an area past its length is malformed, not cut.
        {"withdrawn length past the message", message(2, from_hex("00 05 08 0a 00 00")), v1,
         ": BGP\n\tUpdate Message (2), length: 25 (invalid)"},
        {"attribute length past the message, next message still printed",
         concat({message(2, from_hex("00 00 00 09 40 01 01 00")), keepalive()}), v1,
         ": BGP\n\tUpdate Message (2), length: 27 (invalid)" + keepalive_line},
        {"no room for the attribute length", message(2, from_hex("00 00 00")), v1,
         ": BGP\n\tUpdate Message (2), length: 22 (invalid)"},
        {"message cut by the capture", update({}, attribute(0x40, 1, from_hex("00")), from_hex("08 0a")), v1,
         ": BGP\n[|BGP Update]", 25},
    });
}

TEST(bgp_update, attribute_walk)
{
    const bytes origin = attribute(0x40, 1, from_hex("00"));
    const bytes slash8 = from_hex("08 0a");
    const std::string routes = "\n\t  Updated routes:\n\t    10.0.0.0/8";
    run_bgp_cases({
        update_case("value longer than the attribute area", {}, from_hex("40 01 05 00"), slash8,
                    "\n\t  Origin (1), length: 5, Flags [T]:  [path attrs too short]" + routes),
        update_case("one byte of attribute area", {}, from_hex("40"), slash8, "\n\t  [path attrs too short]" + routes),
        // The message ends with the area: its length, not the capture, is short.
        update_case("one byte of attribute area ending the message", {}, from_hex("40"), {},
                    "\n\t  [path attrs too short]"),
        update_case("extended length cut by the area ending the message", {}, from_hex("50 01 00"), {},
                    "\n\t  [path attrs too short]"),
        update_case("extended length cut by the area", {}, from_hex("50 01 00"), slash8,
                    "\n\t  [path attrs too short]" + routes),
        update_case("extended length", {}, attribute(0x50, 1, from_hex("00")), {},
                    "\n\t  Origin (1), length: 1, Flags [TE]: IGP"),
        update_case(
            "two attributes and routes", {}, concat({origin, attribute(0x40, 3, from_hex("c0 00 02 01"))}), slash8,
            "\n\t  Origin (1), length: 1, Flags [T]: IGP\n\t  Next Hop (3), length: 4, Flags [T]: 192.0.2.1" + routes),
        {"attribute too short for its fixed part, then the next message",
         concat({update({}, attribute(0xc0, 22, from_hex("00 06 00"))), keepalive()}), v1,
         ": BGP\n\tUpdate Message (2), length: 29\n\t  PMSI Tunnel (22), length: 3, Flags [OT]: invalid len" +
             keepalive_line},
        update_case(
            "PMSI tunnel of length 5 takes no identifier from the attributes after it", {},
            concat(
                {attribute(0xc0, 22, from_hex("00 03 00 00 00")), origin, attribute(0x40, 3, from_hex("c0 00 02 01"))}),
            {},
            "\n\t  PMSI Tunnel (22), length: 5, Flags [OT]: \n\t    Tunnel-type PIM-SSM Tree (3), Flags [none], "
            "MPLS Label 0, invalid len\n\t  Origin (1), length: 1, Flags [T]: IGP"
            "\n\t  Next Hop (3), length: 4, Flags [T]: 192.0.2.1"),
        update_case("AS path segment past its attribute takes no number from the next", {},
                    concat({attribute(0xc0, 17, from_hex("02 01 00 00 00 0a 02 03 00 00")), origin}), {},
                    "\n\t  AS4 Path (17), length: 10, Flags [OT]: 10 invalid len"
                    "\n\t  Origin (1), length: 1, Flags [T]: IGP"),
    });
}

TEST(bgp_update, attribute_values)
{
    const bytes as_set = from_hex("01 02 00 01 00 02");
    run_attribute_cases({
        {"origin with a flag", attribute(0x40, 1, from_hex("00")), v1, "\n\t  Origin (1), length: 1, Flags [T]: IGP"},
        {"origin without flags", attribute(0x00, 1, from_hex("02")), v1, "\n\t  Origin (1), length: 1Incomplete"},
        {"low flag bits", attribute(0x4f, 1, from_hex("01")), v1, "\n\t  Origin (1), length: 1, Flags [T+f]: EGP"},
        {"origin of length 2", attribute(0x40, 1, from_hex("00 00")), v1,
         "\n\t  Origin (1), length: 2, Flags [T]: invalid len"},
        {"unknown origin", attribute(0x40, 1, from_hex("05")), v1,
         "\n\t  Origin (1), length: 1, Flags [T]: Unknown Origin Typecode"},
        {"-vv dumps a decoded value", attribute(0x40, 1, from_hex("00")), v2,
         "\n\t  Origin (1), length: 1, Flags [T]: IGP\n\t    0x0000:  00"},
        {"AS path of 4-byte numbers", attribute(0x40, 2, from_hex("02 02 00 00 fd e9 00 00 fd ea")), v1,
         "\n\t  AS Path (2), length: 10, Flags [T]: 65001 65002 "},
        {"AS path of 2-byte numbers", attribute(0x40, 2, from_hex("02 02 fd e9 fd ea")), v1,
         "\n\t  AS Path (2), length: 6, Flags [T]: 65001 65002 "},
        {"AS set", attribute(0x40, 2, as_set), v1, "\n\t  AS Path (2), length: 6, Flags [T]: { 1 2 }"},
        {"confederation segments", attribute(0x40, 2, from_hex("03 01 00 0a 04 01 00 0b 02 01 00 0c")), v1,
         "\n\t  AS Path (2), length: 12, Flags [T]: ( 10 )({ 11 })12 "},
        {"unknown segment type", attribute(0x40, 2, from_hex("07 01 00 00 00 0a")), v1,
         "\n\t  AS Path (2), length: 6, Flags [T]: ?10 ?"},
        {"AS4 path", attribute(0xc0, 17, from_hex("02 01 fa 56 ea 00")), v1,
         "\n\t  AS4 Path (17), length: 6, Flags [OT]: 4200000000 "},
        {"AS4 path in asdot",
         attribute(0xc0, 17, from_hex("02 01 fa 56 ea 00")),
         {.verbose = 1, .asdot_notation = 1},
         "\n\t  AS4 Path (17), length: 6, Flags [OT]: 64086.59904 "},
        {"2-byte AS under -b stays decimal",
         attribute(0x40, 2, from_hex("02 01 ff ff")),
         {.verbose = 1, .asdot_notation = 1},
         "\n\t  AS Path (2), length: 4, Flags [T]: 65535 "},
        {"empty AS path", attribute(0x40, 2, {}), v1, "\n\t  AS Path (2), length: 0, Flags [T]: empty"},
        {"odd AS path", attribute(0x40, 2, from_hex("02 01 01")), v1,
         "\n\t  AS Path (2), length: 3, Flags [T]: invalid len"},
        {"segment count past the attribute", attribute(0x40, 2, from_hex("02 05 00 01")), v1,
         "\n\t  AS Path (2), length: 4, Flags [T]: invalid len"},
        {"next hop", attribute(0x40, 3, from_hex("c0 00 02 01")), v1,
         "\n\t  Next Hop (3), length: 4, Flags [T]: 192.0.2.1"},
        {"next hop of length 3", attribute(0x40, 3, from_hex("c0 00 02")), v1,
         "\n\t  Next Hop (3), length: 3, Flags [T]: invalid len"},
        {"MED", attribute(0x80, 4, from_hex("00 00 00 64")), v1,
         "\n\t  Multi Exit Discriminator (4), length: 4, Flags [O]: 100"},
        {"local preference", attribute(0x40, 5, from_hex("00 00 00 c8")), v1,
         "\n\t  Local Preference (5), length: 4, Flags [T]: 200"},
        {"atomic aggregate", attribute(0x40, 6, {}), v1, "\n\t  Atomic Aggregate (6), length: 0, Flags [T]: "},
        {"atomic aggregate with a value", attribute(0x40, 6, from_hex("00")), v1,
         "\n\t  Atomic Aggregate (6), length: 1, Flags [T]: invalid len"},
        {"aggregator with a 2-byte AS", attribute(0xc0, 7, from_hex("fd e8 c0 00 02 01")), v1,
         "\n\t  Aggregator (7), length: 6, Flags [OT]:  AS #65000, origin 192.0.2.1"},
        {"aggregator with a 4-byte AS", attribute(0xc0, 7, from_hex("00 01 00 00 c0 00 02 01")), v1,
         "\n\t  Aggregator (7), length: 8, Flags [OT]:  AS #65536, origin 192.0.2.1"},
        {"... in asdot",
         attribute(0xc0, 7, from_hex("00 01 00 00 c0 00 02 01")),
         {.verbose = 1, .asdot_notation = 1},
         "\n\t  Aggregator (7), length: 8, Flags [OT]:  AS #1.0, origin 192.0.2.1"},
        {"aggregator of length 7", attribute(0xc0, 7, from_hex("00 01 00 00 c0 00 02")), v1,
         "\n\t  Aggregator (7), length: 7, Flags [OT]: invalid len"},
        {"aggregator4", attribute(0xc0, 18, from_hex("fa 56 ea 00 c0 00 02 01")), v1,
         "\n\t  Aggregator4 (18), length: 8, Flags [OT]:  AS #4200000000, origin 192.0.2.1"},
        {"communities", attribute(0xc0, 8, from_hex("fd e8 00 64 ff ff ff 01")), v1,
         "\n\t  Community (8), length: 8, Flags [OT]: 65000:100,  NO_EXPORT"},
        {"well-known communities", attribute(0xc0, 8, from_hex("ff ff ff 02 ff ff ff 03 00 01 00 02")), v1,
         "\n\t  Community (8), length: 12, Flags [OT]:  NO_ADVERTISE NO_EXPORT_SUBCONFED1:2"},
        {"community of length 6", attribute(0xc0, 8, from_hex("fd e8 00 64 00 00")), v1,
         "\n\t  Community (8), length: 6, Flags [OT]: invalid len"},
        {"originator", attribute(0x80, 9, from_hex("0a 00 00 01")), v1,
         "\n\t  Originator ID (9), length: 4, Flags [O]: 10.0.0.1"},
        {"cluster list", attribute(0x80, 10, from_hex("0a 00 00 01 0a 00 00 02")), v1,
         "\n\t  Cluster List (10), length: 8, Flags [O]: 10.0.0.1, 10.0.0.2"},
        {"cluster list of length 5", attribute(0x80, 10, from_hex("0a 00 00 01 0a")), v1,
         "\n\t  Cluster List (10), length: 5, Flags [O]: invalid len"},
        {"large communities", attribute(0xc0, 32, concat({be32(1), be32(2), be32(3), be32(4), be32(5), be32(6)})), v1,
         "\n\t  Large Community (32), length: 24, Flags [OT]: \n\t    1:2:3, 4:5:6"},
        {"large community under -vv is not dumped", attribute(0xc0, 32, concat({be32(1), be32(2), be32(3)})), v2,
         "\n\t  Large Community (32), length: 12, Flags [OT]: \n\t    1:2:3"},
        {"large community of length 13", attribute(0xc0, 32, bytes(13, 0)), v1,
         "\n\t  Large Community (32), length: 13, Flags [OT]: invalid len"},
        {"attribute without a decoder", attribute(0xc0, 99, from_hex("ab cd")), v1,
         "\n\t  Unknown Attribute (99), length: 2, Flags [OT]: \n\t    no Attribute 99 decoder\n\t    0x0000:  abcd"},
        {"... dumped once under -vv", attribute(0xc0, 99, from_hex("ab cd")), v2,
         "\n\t  Unknown Attribute (99), length: 2, Flags [OT]: \n\t    no Attribute 99 decoder\n\t    0x0000:  abcd"},
        {"named attribute without a decoder", attribute(0xc0, 23, from_hex("01")), v1,
         "\n\t  Tunnel Encapsulation (23), length: 1, Flags [OT]: \n\t    no Attribute 23 decoder\n\t    0x0000:  01"},
    });
}

TEST(bgp_update, pmsi_tunnel_and_aigp)
{
    const std::string pmsi = "\n\t  PMSI Tunnel (22), length: ";
    run_attribute_cases({
        {"ingress replication", attribute(0xc0, 22, from_hex("00 06 00 00 00 c0 00 02 09")), v1,
         pmsi + "9, Flags [OT]: \n\t    Tunnel-type Ingress Replication (6), Flags [none], MPLS Label 0"
                "\n\t      Tunnel-Endpoint 192.0.2.9"},
        {"RSVP-TE with leaf information", attribute(0xc0, 22, from_hex("01 01 00 3e 81 c0 00 02 01 00 00 00 2a")), v1,
         pmsi + "13, Flags [OT]: \n\t    Tunnel-type RSVP-TE P2MP LSP (1), Flags [Leaf Information required], MPLS "
                "Label 1000\n\t      Extended-Tunnel-ID 192.0.2.1, P2MP-ID 0x0000002a"},
        {"mLDP", attribute(0xc0, 22, from_hex("00 02 00 00 00 c0 00 02 01 00 00 00 01")), v1,
         pmsi + "13, Flags [OT]: \n\t    Tunnel-type LDP P2MP LSP (2), Flags [none], MPLS Label 0"
                "\n\t      Root-Node 192.0.2.1, LSP-ID 0x00000001"},
        {"PIM-SSM", attribute(0xc0, 22, from_hex("00 03 00 00 00 c0 00 02 01 e8 01 01 01")), v1,
         pmsi + "13, Flags [OT]: \n\t    Tunnel-type PIM-SSM Tree (3), Flags [none], MPLS Label 0"
                "\n\t      Root-Node 192.0.2.1, P-Group 232.1.1.1"},
        {"PIM-SM", attribute(0xc0, 22, from_hex("00 04 00 00 00 c0 00 02 01 ef 01 01 01")), v1,
         pmsi + "13, Flags [OT]: \n\t    Tunnel-type PIM-SM Tree (4), Flags [none], MPLS Label 0"
                "\n\t      Sender 192.0.2.1, P-Group 239.1.1.1"},
        {"unknown tunnel type is dumped", attribute(0xc0, 22, from_hex("00 09 00 00 00 ab")), v1,
         pmsi + "6, Flags [OT]: \n\t    Tunnel-type Unknown (9), Flags [none], MPLS Label 0\n\t      0x0000:  ab"},
        {"AIGP metric", attribute(0x80, 26, from_hex("01 00 0b 00 00 00 00 00 00 03 e8")), v1,
         "\n\t  Accumulated IGP Metric (26), length: 11, Flags [O]: \n\t    AIGP TLV (1), length 11, metric 1000"},
        {"unknown AIGP TLV and leftover bytes", attribute(0x80, 26, from_hex("05 00 04 ee 00 00")), v1,
         "\n\t  Accumulated IGP Metric (26), length: 6, Flags [O]: \n\t    Unknown TLV (5), length 4\n\t      0x0000:  "
         "ee"},
        {"AIGP TLV length below its header", attribute(0x80, 26, from_hex("01 00 02")), v1,
         "\n\t  Accumulated IGP Metric (26), length: 3, Flags [O]: \n\t    AIGP TLV (1), length 2, invalid len"},
        {"AIGP metric too short, then a whole one",
         attribute(0x80, 26, from_hex("01 00 07 00 00 00 01  01 00 0b 00 00 00 00 00 00 03 e8")), v1,
         "\n\t  Accumulated IGP Metric (26), length: 18, Flags [O]: \n\t    AIGP TLV (1), length 7, invalid len"
         "\n\t    AIGP TLV (1), length 11, metric 1000"},
        {"AIGP TLV past its attribute", attribute(0x80, 26, from_hex("01 00 0b 00 00")), v1,
         "\n\t  Accumulated IGP Metric (26), length: 5, Flags [O]: \n\t    AIGP TLV (1), length 11, invalid len"},
    });
}

TEST(bgp_update, attribute_sets)
{
    const bytes set = attribute(0xc0, 128, concat({be32(65000), attribute(0x40, 1, from_hex("00"))}));
    const bytes plain = attribute(0xc0, 128, concat({be32(4200000000), attribute(0x00, 1, from_hex("00"))}));
    const bytes short_value = attribute(0xc0, 128, concat({be32(1), from_hex("40 01 05 00")}));
    const std::string head = "\n\t  Attribute Set (128), length: ";
    run_attribute_cases({
        {"an ORIGIN inside", set, v1,
         head + "8, Flags [OT]: \n\t    Origin AS: 65000\n\t      Origin (1), length: 1, Flags [T]: IGP"},
        {"nested flags 0 and asdot",
         plain,
         {.verbose = 1, .asdot_notation = 1},
         head + "8, Flags [OT]: \n\t    Origin AS: 64086.59904\n\t      Origin (1), length: 1: IGP"},
        {"a complete walk is not dumped under -vv", set, v2,
         head + "8, Flags [OT]: \n\t    Origin AS: 65000\n\t      Origin (1), length: 1, Flags [T]: IGP"
                "\n\t    0x0000:  00"},
        {"nested value past the set", short_value, v1,
         head +
             "8, Flags [OT]: \n\t    Origin AS: 1\n\t      Origin (1), length: 5, Flags [T]:  [path attr too short]"},
        {"... dumps what it left under -vv", short_value, v2,
         head + "8, Flags [OT]: \n\t    Origin AS: 1\n\t      Origin (1), length: 5, Flags [T]:  [path attr too short]"
                "\n\t    0x0000:  00"},
        {"one byte after the origin AS at the end of the message", attribute(0xc0, 128, from_hex("00 00 00 01 40")), v1,
         head + "5, Flags [OT]: \n\t    Origin AS: 1 [path attr too short]"},
        {"set shorter than its origin AS", attribute(0xc0, 128, from_hex("00 00 01")), v1,
         head + "3, Flags [OT]: invalid len"},
    });
}

TEST(bgp_update, attribute_set_tail_before_routes)
{
    const bytes set = attribute(0xc0, 128, from_hex("00 00 00 01 40"));
    run_bgp_cases({
        update_case("one byte after the origin AS", {}, set, from_hex("08 0a"),
                    "\n\t  Attribute Set (128), length: 5, Flags [OT]: \n\t    Origin AS: 1 [path attr too short]"
                    "\n\t  Updated routes:\n\t    10.0.0.0/8"),
    });
}

TEST(bgp_update, attribute_sets_stop_nesting_at_ten_levels)
{
    const int levels = 12;
    const bytes sets = nested_attribute_sets(levels);
    std::string expected;
    for (int i = 0; i < levels; ++i) {
        const int length = 4 + 7 * (levels - 1 - i);
        expected += (i == 0 ? "\n\t  " : "\n\t      ") + std::string("Attribute Set (128), length: ") +
                    std::to_string(length) + ", Flags [OT]: ";
        if (i <= 10)
            expected += "\n\t    Origin AS: 1";
    }
    expected += "(too many nested levels, not recursing)";
    run_attribute_cases({{"twelve levels", sets, v1, expected}});
}

TEST(bgp_update, attribute_printer_answers_truncation)
{
    // A community list of which the second community is not captured.
    const bytes value = from_hex("fd e8 00 64 00 01 00 02");
    bool result = true;
    EXPECT_EQ(call_cut(v1, value, 6,
                       [&](dissect_context* ctx, const uint8_t* p) {
                           result = bgp_path_attribute_print(ctx, 8, {p, 8}, 0);
                       }),
              "65000:100, ");
    EXPECT_FALSE(result);
}

TEST(bgp_update, attribute_sets_count_towards_the_packet_nesting_limit)
{
    // Deep inside tunnels, nested sets reach the per-packet limit before their own.
    const bytes sets = nested_attribute_sets(3);
    const bytes message = update({}, sets);
    dissect_test::runner r(v1);
    r.context().nesting_depth = maximum_nesting_depth - 2;
    const std::string text = r.call(message, [&](dissect_context* ctx, const uint8_t* p) {
        bgp_print(ctx, {p, static_cast<uint32_t>(message.size())});
    });
    EXPECT_EQ(text, ": BGP" + update_line({}, sets) + "\n\t  Attribute Set (128), length: 18, Flags [OT]: " +
                        "\n\t    Origin AS: 1\n\t      Attribute Set (128), length: 11, Flags [OT]: " +
                        "\n\t    Origin AS: 1\n\t      Attribute Set (128), length: 4, Flags [OT]:  [|bgp]");
    EXPECT_EQ(r.context().nesting_depth, maximum_nesting_depth - 2);
}
