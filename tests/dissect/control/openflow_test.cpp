#include "dissect/core/value_names.h"
#include "tests/dissect/control/openflow_test_support.h"

using app_test::verbosity;
using frames::concat;
using namespace openflow_test;

TEST(openflow, framing)
{
    const bytes hello = of10(0, {});
    const bytes echo = of10(2, from_hex("61626364"), 7);
    run({
        {"empty payload", {}, ": OpenFlow"},
        {"two messages in one segment", concat({hello, of10(0, {}, 2)}),
         head10("HELLO", 8) + header("1.0", "HELLO", 8, 2)},
        {"three messages, the middle one with a body", concat({hello, echo, hello}),
         head10("HELLO", 8) + header("1.0", "ECHO_REQUEST", 12, 7) + header("1.0", "HELLO", 8)},
        // A header the segment ends goes on in the next segment.
        {"version byte only", from_hex("01"), ": OpenFlow\n\tversion 1.0 [|openflow]"},
        {"header ends inside the length", from_hex("010000"), ": OpenFlow\n\tversion 1.0, type HELLO [|openflow]"},
        {"header ends inside the xid", from_hex("0100000800"),
         ": OpenFlow\n\tversion 1.0, type HELLO, length 8 [|openflow]"},
        {"header after a message ends inside the xid", concat({hello, from_hex("0400000800")}),
         head10("HELLO", 8) + "\n\tversion 1.3, type HELLO, length 8 [|openflow]"},
        // In a message shorter than its header the xid lies past its end.
        {"length below the header, the segment ending with the message", from_hex("01020006 0000"),
         ": OpenFlow\n\tversion 1.0, type ECHO_REQUEST, length 6 (too short!) (invalid)"},
        {"the same, the message not all captured",
         from_hex("01020006 0000"),
         ": OpenFlow\n\tversion 1.0, type ECHO_REQUEST, length 6 (too short!) [|openflow]",
         {},
         5},
        {"partial header beyond the capture", from_hex("0100000800"), ": OpenFlow\n\tversion 1.0 [|openflow]", {}, 1},
        {"1.1 has no decoder", message(2, 0, {}),
         ": OpenFlow\n\tversion 1.1, type unknown (0x00), length 8, xid 0x00000001"},
        {"1.1 body is skipped and framing goes on", concat({message(2, 4, zeros(8)), hello}),
         ": OpenFlow\n\tversion 1.1, type unknown (0x04), length 16, xid 0x00000001" + header("1.0", "HELLO", 8),
         verbosity(3)},
        {"unknown version", message(7, 0, {}),
         ": OpenFlow\n\tversion unknown (0x07), type unknown (0x00), length 8, xid 0x00000001"},
        {"1.0 type beyond the table", of10(22, {}),
         ": OpenFlow\n\tversion 1.0, type unknown (0x16), length 8, xid 0x00000001"},
        {"1.3 type beyond the table", of13(30, {}),
         ": OpenFlow\n\tversion 1.3, type unknown (0x1e), length 8, xid 0x00000001"},
        {"length below the header ends the payload", concat({from_hex("01000004 00000001"), hello}),
         ": OpenFlow\n\tversion 1.0, type HELLO, length 4 (too short!) (invalid)"},
        {"length that leaves out its own second byte", from_hex("00000003 000300ff"),
         ": OpenFlow\n\tversion unknown (0x00), type unknown (0x00), length 3 (too short!) (invalid)"},
        {"length below the header, rest not captured",
         concat({from_hex("01000004 00000001"), hello}),
         ": OpenFlow\n\tversion 1.0, type HELLO, length 4 (too short!) (invalid) [|openflow]",
         {},
         12},
        {"body beyond the capture", echo, head10("ECHO_REQUEST", 12, 7) + " [|openflow]", {}, 10},
        {"message cut by the end of the segment, the rest captured",
         concat({hello, echo}),
         head10("HELLO", 8) + header("1.0", "ECHO_REQUEST", 12, 7) + " [|openflow]",
         {},
         std::nullopt,
         18},
        {"message cut by the end of the segment and of the capture",
         concat({hello, echo}),
         head10("HELLO", 8) + header("1.0", "ECHO_REQUEST", 12, 7) + " [|openflow]",
         {},
         18,
         18},
        {"next message not captured", concat({hello, hello}), head10("HELLO", 8) + " [|openflow]", {}, 8},
    });
}

TEST(openflow, length_rules_and_verbosity)
{
    const bytes features = from_hex("0000000000000001 00000100 01 000000 00000001 00000001");
    const bytes hello = of10(0, {});
    run({
        {"FEATURES_REPLY at verbosity 0 prints its header only", of10(6, features), head10("FEATURES_REPLY", 32)},
        {"FEATURES_REPLY at -v runs the decoder", of10(6, features),
         head10("FEATURES_REPLY", 32) + "\n\t dpid 0x0000000000000001, n_buffers 256, n_tables 1"
                                        "\n\t capabilities 0x00000001 (FLOW_STATS)\n\t actions 0x00000001 (OUTPUT)",
         verbosity(1)},
        {"fixed length broken, framing goes on", concat({of10(5, zeros(4)), hello}),
         head10("FEATURES_REQUEST", 12) + " (invalid)" + header("1.0", "HELLO", 8), verbosity(1)},
        {"minimum length broken", of10(1, zeros(2)), head10("ERROR", 10) + " (invalid)", verbosity(1)},
        {"broken body must still be captured", of10(5, zeros(4)),
         head10("FEATURES_REQUEST", 12) + " (invalid) [|openflow]", verbosity(1), 10},
        {"echo data at -v", of10(2, from_hex("61626364")), head10("ECHO_REQUEST", 12) + "\n\t data (4 octets)",
         verbosity(1)},
        {"echo data dumped at -vv", of10(3, from_hex("61626364")),
         head10("ECHO_REPLY", 12) + "\n\t data (4 octets)\n\t  0x0000:  6162 6364" + std::string(32, ' ') + "abcd",
         verbosity(2)},
        {"echo data beyond the capture at -v", of10(2, from_hex("61626364")),
         head10("ECHO_REQUEST", 12) + "\n\t data (4 octets) [|openflow]", verbosity(1), 11},
        {"empty hello prints no data line", of10(0, {}), head10("HELLO", 8), verbosity(2)},
    });
}

TEST(openflow, vendor_names)
{
    EXPECT_STREQ(openflow_vendor_name(0x002320), "Nicira Networks");
    EXPECT_STREQ(openflow_vendor_name(0xff000002), "NoviFlow");
    EXPECT_STREQ(openflow_vendor_name(0x4f4e4600), "ONF Extensions");
    EXPECT_STREQ(openflow_vendor_name(0xff0000ff), "unknown");
    EXPECT_STREQ(openflow_vendor_name(0x000001), "unknown");
}

TEST(openflow, bitmaps)
{
    static constexpr value_name names[] = {{0x1, "A"}, {0x2, "B"}, {0x10, "R"}, {0, nullptr}};
    struct bitmap_case {
        const char* what;
        uint32_t value;
        std::string expected;
    };
    const std::vector<bitmap_case> cases = {
        {"nothing set", 0, ""},
        {"named bits", 0x3, " (A, B)"},
        {"unnamed assigned bit", 0x4, " ()"},
        {"an unassigned bit alone", 0x100, " (bogus)"},
        {"named unassigned bit with an assigned one", 0x11, " (A, R) (bogus)"},
        {"named unassigned bit alone", 0x10, " (bogus)"},
    };
    for (const bitmap_case& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r;
        EXPECT_EQ(r.call({}, [&](dissect_context* ctx,
                                 const uint8_t*) { openflow_bitmap_print(ctx, names, c.value, 0xfffffff0); }),
                  c.expected);
    }
}

// Either well-known port brings a TCP payload here.
TEST(openflow, reached_over_tcp)
{
    const bytes payload = concat({of10(0, {}), of13(0, from_hex("0001 0008 00000012"), 2)});
    struct port_case {
        const char* what;
        uint16_t source, destination;
    };
    const std::vector<port_case> cases = {
        {"to 6633", 40000, 6633},
        {"from 6653", 6653, 40000},
    };
    for (const port_case& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r(verbosity(1));
        std::string text = r.dissect(
            {.data = frames::ethernet({}, frames::ipv4({.protocol = 6}, frames::tcp({.source_port = c.source,
                                                                                     .destination_port = c.destination,
                                                                                     .flags = 0x18},
                                                                                    payload)))});
        const std::string tail = "length 24" + head10("HELLO", 8) + header("1.3", "HELLO", 16, 2) +
                                 "\n\t type VERSIONBITMAP, length 8, bitmap 0x00000012 (1.1, 1.4)\n";
        ASSERT_GE(text.size(), tail.size()) << text;
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
        EXPECT_STREQ(r.context().protocol_name, "openflow");
    }
}

// Inside a segment a message's length ends it; the segment's end is a
// capture end only for the message that crosses it.
TEST(openflow, message_ends_over_tcp)
{
    struct segment_case {
        const char* what;
        bytes payload;
        std::string tail;
    };
    const bytes echo = of10(2, from_hex("6162636465666768"), 7);
    const std::vector<segment_case> cases = {
        {"a message crossing the segment's end is cut", concat({of10(0, {}), bytes(echo.begin(), echo.begin() + 10)}),
         head10("HELLO", 8) + header("1.0", "ECHO_REQUEST", 16, 7) + "\n\t data (8 octets) [|openflow]\n"},
        {"messages within the segment", concat({echo, of10(0, {}, 2)}),
         head10("ECHO_REQUEST", 16, 7) + "\n\t data (8 octets)" + header("1.0", "HELLO", 8, 2) + "\n"},
    };
    for (const segment_case& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r(verbosity(1));
        const std::string text =
            r.dissect({.data = frames::ethernet(
                           {}, frames::ipv4({.protocol = 6},
                                            frames::tcp({.source_port = 40000, .destination_port = 6653, .flags = 0x18},
                                                        c.payload)))});
        ASSERT_GE(text.size(), c.tail.size()) << text;
        EXPECT_EQ(text.substr(text.size() - c.tail.size()), c.tail);
    }
}
