#include "tests/dissect/routing/bgp_test.h"
#include "dissect/core/context.h"

using namespace bgp_test;

namespace
{

const std::string keepalive_line = "\n\tKeepalive Message (4), length: 19";

// OPEN from AS 65001, hold time 180, identifier 192.0.2.1, whose options'
// length byte says `length` whatever follows it.
bytes open_with_options(uint8_t length, const bytes& rest)
{
    return message(1, concat({from_hex("04 fd e9 00 b4 c0 00 02 01"), {length}, rest}));
}

std::string open_head_with(unsigned length, size_t rest)
{
    return "\n\tOpen Message (1), length: " + std::to_string(29 + rest) +
           "\n\t  Version 4, my AS 65001, Holdtime 180s, ID 192.0.2.1\n\t  Optional parameters, length: " +
           std::to_string(length);
}

// The same with these optional parameters.
bytes open_message(const bytes& parameters)
{
    return open_with_options(static_cast<uint8_t>(parameters.size()), parameters);
}

std::string open_head(const bytes& parameters)
{
    return open_head_with(static_cast<unsigned>(parameters.size()), parameters.size());
}

// One capabilities parameter holding these capabilities.
bytes capabilities(const bytes& list)
{
    return concat({{2, static_cast<uint8_t>(list.size())}, list});
}

std::string capabilities_line(const bytes& list)
{
    return "\n\t    Option Capabilities Advertisement (2), length: " + std::to_string(list.size());
}

bytes notification(const bytes& body)
{
    return message(3, body);
}

std::string notification_line(const bytes& body)
{
    return "\n\tNotification Message (3), length: " + std::to_string(19 + body.size());
}

} // namespace

TEST(bgp, marker_walk_over_a_segment)
{
    const bytes two = concat({keepalive(), keepalive()});
    const bytes open = open_message({});
    bytes cut_marker = concat({keepalive(), bytes(10, 0xff)});
    run_bgp_cases({
        {"two keepalives", two, v1, ": BGP" + keepalive_line + keepalive_line},
        {"without -v only the name", two, {}, ": BGP"},
        {"junk before a marker is shown by one marker", concat({from_hex("01 02 03"), keepalive()}), v1,
         ": BGP [|bgp]" + keepalive_line},
        {"junk between messages", concat({keepalive(), from_hex("ff 00"), keepalive()}), v1,
         ": BGP" + keepalive_line + " [|bgp]" + keepalive_line},
        {"length below the header ends the segment", concat({bytes(16, 0xff), from_hex("00 12 04"), keepalive()}), v1,
         ": BGP\nmessage length 18 < 19 (invalid)"},
        {"length below the header where the segment ends with it", concat({bytes(16, 0xff), from_hex("00 12")}), v1,
         ": BGP\nmessage length 18 < 19 (invalid)"},
        {"header cut before its length", concat({bytes(16, 0xff), from_hex("00")}), v1, ": BGP [|bgp]"},
        {"message longer than the capture", open_message(from_hex("02 0e 01 04 00 01 00 01 41 04 fa 56 ea 00")), v1,
         ": BGP\n[|BGP Open]", 30},
        {"cut in the middle after a whole message", concat({keepalive(), open}), v1,
         ": BGP" + keepalive_line + "\n[|BGP Open]", 19 + 20},
        // The walk runs to the segment's end: the capture ending between two
        // messages, or inside a marker, is shown.
        {"cut where the next message starts", two, v1, ": BGP" + keepalive_line + " [|bgp]", 19},
        {"cut where the messages start", two, v1, ": BGP [|bgp]", 0},
        {"cut inside the next marker", two, v1, ": BGP" + keepalive_line + " [|bgp]", 19 + 10},
        {"unknown type in the cut message", concat({bytes(16, 0xff), from_hex("00 20 09 00")}), v1,
         ": BGP\n[|BGP Unknown Message Type]"},
        {"a segment that ends inside a marker cuts the message it begins", cut_marker, v1,
         ": BGP" + keepalive_line + " [|bgp]"},
        {"marker without its length and type", bytes(17, 0xff), v1, ": BGP [|bgp]"},
        {"three messages in one segment", concat({open, update({}, {}), keepalive()}), v1,
         ": BGP" + open_head({}) + update_line({}, {}) + "\n\t  End-of-Rib Marker (empty NLRI)" + keepalive_line},
        {"unknown message type is dumped whole", message(9, from_hex("01 02")), v1,
         ": BGP\n\tUnknown Message (9), length: 21\n\t  no Message 9 decoder"
         "\n\t  0x0000:  ffff ffff ffff ffff ffff ffff ffff ffff\n\t  0x0010:  0015 0901 02"},
    });
}

// A segment that ends inside a message's header has begun that message, its
// marker's first byte included: the next segment holds its rest.
TEST(bgp, segment_ending_inside_a_header)
{
    const bytes open = open_message({});
    std::vector<bgp_case> cases;
    for (size_t k = 1; k < 19; ++k) {
        const bytes start(open.begin(), open.begin() + static_cast<std::ptrdiff_t>(k));
        cases.push_back({"the segment holds only the first bytes of an OPEN", start, v1, ": BGP [|bgp]"});
        cases.push_back(
            {"after a whole message", concat({keepalive(), start}), v1, ": BGP" + keepalive_line + " [|bgp]"});
    }
    for (size_t k : {1, 15})
        cases.push_back({"without -v the walk is not made", bytes(k, 0xff), {}, ": BGP"});
    // What comes before a marker is the rest of a message that began in an
    // earlier segment; to the segment's end it may go on in the next.
    cases.push_back({"no marker to the segment's end", from_hex("19 0a 01"), v1, ": BGP [|bgp]"});
    cases.push_back({"a message, then bytes of no marker", concat({keepalive(), from_hex("00 01")}), v1,
                     ": BGP" + keepalive_line + " [|bgp]"});
    cases.push_back({"a segment that ends with its message is quiet", concat({keepalive(), open}), v1,
                     ": BGP" + keepalive_line + open_head({})});
    for (const bgp_case& c : cases)
        EXPECT_EQ(run_bgp(c), c.expected) << c.what << ", " << c.payload.size() << " bytes";
}

TEST(bgp, reached_over_tcp_port_179)
{
    // Each row its own connection, so that no row sees another's sequence numbers.
    const auto frame = [](uint16_t port, const bytes& payload = concat({keepalive(), keepalive()})) {
        return frames::ethernet(
            {},
            frames::ipv4({.protocol = 6},
                         frames::tcp({.source_port = port, .destination_port = 179, .seq = 1, .ack = 1, .flags = 0x18},
                                     payload)));
    };
    const bytes open = open_message({});
    // The rest of the Open is in the next segment: cut, not malformed.
    const bytes open_started = concat({keepalive(), bytes(open.begin(), open.begin() + 20)});
    dissect_test::run_cases({
        {"default",
         {.data = frame(50000)},
         {},
         "IP 192.0.2.1.50000 > 192.0.2.2.179: Flags [P.], seq 1:39, ack 1, win 65535, length 38: BGP\n"},
        {"messages with -v",
         {.data = frame(50001)},
         v1,
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto TCP (6), length 78)\n    192.0.2.1.50001 > "
         "192.0.2.2.179: Flags [P.], cksum 0x5085 (correct), seq 1:39, ack 1, win 65535, length 38: BGP" +
             keepalive_line + keepalive_line + "\n"},
        {"a message the segment ends",
         {.data = frame(50002, open_started)},
         v1,
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto TCP (6), length 79)\n    192.0.2.1.50002 > "
         "192.0.2.2.179: Flags [P.], cksum 0x4286 (correct), seq 1:40, ack 1, win 65535, length 39: BGP" +
             keepalive_line + "\n[|BGP Open]\n"},
        {"a header the segment ends",
         {.data = frame(50003, concat({keepalive(), bytes(18, 0xff)}))},
         v1,
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto TCP (6), length 77)\n    192.0.2.1.50003 > "
         "192.0.2.2.179: Flags [P.], cksum 0x6388 (correct), seq 1:38, ack 1, win 65535, length 37: BGP" +
             keepalive_line + " [|bgp]\n"},
    });
}

// The OPEN whose options end before a parameter's length byte, over IPv4
// and IPv6: the segment ends with the message, which bounds the walk.
TEST(bgp, open_length_byte_past_the_options_over_tcp)
{
    const bytes open = open_with_options(1, from_hex("02 fe"));
    const frames::tcp_fields ports{.source_port = 50000, .destination_port = 179, .seq = 1, .ack = 1, .flags = 0x18};
    const bytes carriers[] = {
        frames::ethernet({}, frames::ipv4({.protocol = 6}, frames::tcp(ports, open))),
        frames::ethernet({.type = 0x86dd}, frames::ipv6({.next_header = 6}, frames::tcp(ports, open))),
    };
    const std::string tail = ": BGP" + open_head_with(1, 2) + "\n\t     Option 2, goes past the end of the options\n";
    for (const bytes& frame : carriers) {
        dissect_test::runner r(v1);
        const std::string text = r.dissect({.data = frame});
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    }
}

TEST(bgp, open_and_capabilities)
{
    const bytes mp_and_as4 = from_hex("01 04 00 01 00 01 41 04 fa 56 ea 00");
    const std::string mp_lines =
        "\n\t      Multiprotocol Extensions (1), length: 4\n\t\tAFI IPv4 (1), SAFI Unicast (1)";
    const std::string as4_line = "\n\t      32-Bit AS Number (65), length: 4\n\t\t 4 Byte AS ";
    const auto open_case = [](const char* what, const bytes& list, const dissect_test::options& opts,
                              const std::string& lines) {
        const bytes parameters = capabilities(list);
        return bgp_case{what, open_message(parameters), opts,
                        ": BGP" + open_head(parameters) + capabilities_line(list) + lines};
    };
    run_bgp_cases({
        open_case("multiprotocol and 4-byte AS", mp_and_as4, v1, mp_lines + as4_line + "4200000000"),
        open_case("asdot under -b", mp_and_as4, {.verbose = 1, .asdot_notation = 1},
                  mp_lines + as4_line + "64086.59904"),
        open_case("-vv dumps every value", mp_and_as4, v2,
                  mp_lines + "\n\t\t0x0000:  0001 0001" + as4_line + "4200000000\n\t\t0x0000:  fa56 ea00"),
        open_case("multiprotocol too short ends the list", from_hex("01 03 00 01 00 02 00"), v1,
                  "\n\t      Multiprotocol Extensions (1), length: 3 (too short, < 4)"),
        open_case("graceful restart with one family", from_hex("40 06 81 2c 00 01 01 80"), v1,
                  "\n\t      Graceful Restart (64), length: 6\n\t\tRestart Flags: [R], Restart Time 300s"
                  "\n\t\t  AFI IPv4 (1), SAFI Unicast (1), Forwarding state preserved: yes"),
        open_case("graceful restart without flags", from_hex("40 02 00 78"), v1,
                  "\n\t      Graceful Restart (64), length: 2\n\t\tRestart Flags: [none], Restart Time 120s"),
        open_case("graceful restart of length 1 ends the list", from_hex("40 01 80 02 00"), v1,
                  "\n\t      Graceful Restart (64), length: 1 (too short, < 2)"),
        open_case("4-byte AS too short", from_hex("41 02 00 01"), v1,
                  "\n\t      32-Bit AS Number (65), length: 2 (too short, < 4)"),
        open_case("multiple paths of length 6", from_hex("45 06 00 01 01 03 00 02"), v1,
                  "\n\t      Multiple Paths (69), length: 6\n\t\tAFI IPv4 (1), SAFI Unicast (1), Send/Receive: Both"
                  " (invalid)"),
        open_case("multiple paths with a bogus direction", from_hex("45 04 00 02 01 09"), v1,
                  "\n\t      Multiple Paths (69), length: 4\n\t\tAFI IPv6 (2), SAFI Unicast (1), Send/Receive: Bogus"
                  " (0x09)"),
        open_case("multiple paths empty", from_hex("45 00 02 00"), v1,
                  "\n\t      Multiple Paths (69), length: 0 (bogus)\n\t      Route Refresh (2), length: 0"),
        open_case("multiple labels", from_hex("08 04 00 02 04 03"), v1,
                  "\n\t      Multiple Labels (8), length: 4\n\t\tAFI IPv6 (2), SAFI labeled Unicast (4), Count: 3"),
        open_case("capabilities without a value", from_hex("02 00 47 00 80 00"), v1,
                  "\n\t      Route Refresh (2), length: 0\n\t      Long-lived Graceful Restart (71), length: 0"
                  "\n\t      Route Refresh (Cisco) (128), length: 0"),
        open_case("unknown capability is dumped once", from_hex("63 02 ab cd"), v1,
                  "\n\t      Unknown (99), length: 2\n\t\tno decoder for Capability 99\n\t\t0x0000:  abcd"),
        open_case("... also under -vv", from_hex("63 02 ab cd"), v2,
                  "\n\t      Unknown (99), length: 2\n\t\tno decoder for Capability 99\n\t\t0x0000:  abcd"),
    });
}

TEST(bgp, open_parameters)
{
    const bytes auth = from_hex("01 02 aa bb");
    const bytes past_end = from_hex("02 05 02 00");
    const bytes two = concat({auth, capabilities(from_hex("02 00"))});
    run_bgp_cases({
        {"parameter without a decoder", open_message(auth), v1,
         ": BGP" + open_head(auth) +
             "\n\t    Option Authentication Information (1), length: 2"
             "\n\t      no decoder for option 1"},
        {"parameter past the end of the options", open_message(past_end), v1,
         ": BGP" + open_head(past_end) + "\n\t     Option 2, length: 5, goes past the end of the options"},
        {"two parameters", open_message(two), v1,
         ": BGP" + open_head(two) +
             "\n\t    Option Authentication Information (1), length: 2"
             "\n\t      no decoder for option 1" +
             capabilities_line(from_hex("02 00")) + "\n\t      Route Refresh (2), length: 0"},
        {"capability past its parameter takes no value from the next parameter",
         open_message(concat({from_hex("02 04 41 04 00 01"), auth})), v1,
         ": BGP" + open_head(concat({from_hex("02 04 41 04 00 01"), auth})) +
             "\n\t    Option Capabilities Advertisement (2), length: 4"
             "\n\t      32-Bit AS Number (65), length: 4 (invalid)"
             "\n\t    Option Authentication Information (1), length: 2"
             "\n\t      no decoder for option 1"},
        // The options end between a parameter's type and its length byte:
        // the length is not theirs to print.
        {"length byte past the end of the options", open_with_options(1, from_hex("02 fe")), v1,
         ": BGP" + open_head_with(1, 2) + "\n\t     Option 2, goes past the end of the options"},
        {"second parameter's length byte past the end of the options",
         open_with_options(5, concat({auth, from_hex("02 00")})), v1,
         ": BGP" + open_head_with(5, 6) +
             "\n\t    Option Authentication Information (1), length: 2"
             "\n\t      no decoder for option 1"
             "\n\t     Option 2, goes past the end of the options"},
        {"OPEN shorter than its fixed part", message(1, from_hex("04 fd e9 00 b4 c0 00 02 01")), v1,
         ": BGP\n\tOpen Message (1), length: 28 (invalid)"},
        {"options longer than the message", message(1, from_hex("04 fd e9 00 b4 c0 00 02 01 08 02 00")), v1,
         ": BGP\n\tOpen Message (1), length: 31\n\t  Version 4, my AS 65001, Holdtime 180s, ID 192.0.2.1"
         "\n\t  Optional parameters, length: 8\n\t    Option Capabilities Advertisement (2), length: 0 (invalid)"},
    });
}

TEST(bgp, capability_cut_by_the_capture)
{
    // 2 capability bytes announce 4 value bytes of which 2 are captured.
    const bytes list = from_hex("01 04 00 01 00 01");
    EXPECT_EQ(call_cut(v1, list, 4,
                       [](dissect_context* ctx, const uint8_t* p) {
                           bgp_capability_list_print(ctx, {p, 6});
                       }),
              "\n\t      Multiprotocol Extensions (1), length: 4 [|bgp]");
    EXPECT_EQ(call_cut(v1, list, 1,
                       [](dissect_context* ctx, const uint8_t* p) {
                           bgp_capability_list_print(ctx, {p, 6});
                       }),
              " [|bgp]");
}

TEST(bgp, notification)
{
    const auto notify_case = [](const char* what, const bytes& body, const std::string& text) {
        return bgp_case{what, notification(body), v1, ": BGP" + notification_line(body) + text};
    };
    run_bgp_cases({
        notify_case("shutdown communication", from_hex("06 02 05 6d 61 69 6e 74"),
                    ", Cease (6), subcode Administrative Shutdown (2), Shutdown Communication (length: 5): \"maint\""),
        notify_case("shutdown text longer than the message", from_hex("06 02 09 61 62"),
                    ", Cease (6), subcode Administrative Shutdown (2), invalid Shutdown Communication length"
                    ", Data: (length: 3)\n\t\t0x0000:  0961 62"),
        notify_case("empty shutdown communication", from_hex("06 04 00"),
                    ", Cease (6), subcode Administrative Reset (4), empty Shutdown Communication"),
        notify_case("data after the text", from_hex("06 02 02 68 01 aa bb"),
                    ", Cease (6), subcode Administrative Shutdown (2), Shutdown Communication (length: 2): \"h^A\""
                    ", Data: (length: 2)\n\t\t0x0000:  aabb"),
        notify_case("maximum prefixes", from_hex("06 01 00 01 01 00 00 03 e8"),
                    ", Cease (6), subcode Maximum Number of Prefixes Reached (1), AFI IPv4 (1), SAFI Unicast (1)"
                    ", Max Prefixes: 1000"),
        notify_case("maximum prefixes without the data", from_hex("06 01"),
                    ", Cease (6), subcode Maximum Number of Prefixes Reached (1)"),
        notify_case("other cease subcodes", from_hex("06 07"),
                    ", Cease (6), subcode Connection Collision Resolution (7)"),
        notify_case("header error", from_hex("01 02"), ", Message Header Error (1), subcode Bad Message Length (2)"),
        notify_case("OPEN error", from_hex("02 07"), ", OPEN Message Error (2), subcode Capability Message Error (7)"),
        notify_case("UPDATE error", from_hex("03 0b"), ", UPDATE Message Error (3), subcode Malformed AS_PATH (11)"),
        notify_case("unknown subcode", from_hex("03 0c"), ", UPDATE Message Error (3), subcode Unknown (12)"),
        notify_case("hold timer: no subcode", from_hex("04 05"), ", Hold Timer Expired (4)"),
        notify_case("state machine error without a comma", from_hex("05 01"),
                    ", Finite State Machine Error (5) subcode In OpenSent State (1)"),
        notify_case("state machine subcode 0", from_hex("05 00"),
                    ", Finite State Machine Error (5) subcode Unspecified Error (0)"),
        notify_case("capability error without a comma", from_hex("07 04"),
                    ", Capability Message Error (7) subcode Unsupported Capability Code (4)"),
        notify_case("unknown error code", from_hex("09 01"), ", Unknown Error (9)"),
        {"a body cut short by the message length", concat({notification(from_hex("06")), keepalive()}), v1,
         ": BGP\n\tNotification Message (3), length: 20 (invalid)" + keepalive_line},
        // The segment's end is not taken for a cut: the message's length is short.
        {"a body cut short by the message length, last in the segment", notification(from_hex("06")), v1,
         ": BGP\n\tNotification Message (3), length: 20 (invalid)"},
    });
}

TEST(bgp, route_refresh)
{
    const bytes refresh = message(5, from_hex("00 02 00 01"));
    const std::string line = ": BGP\n\tRoute Refresh Message (5), length: 23\n\t  AFI IPv6 (2), SAFI Unicast (1)";
    run_bgp_cases({
        {"AFI and SAFI", refresh, v1, line},
        {"-vv dumps the whole message", refresh, v2,
         line + "\n\t  0x0000:  ffff ffff ffff ffff ffff ffff ffff ffff\n\t  0x0010:  0017 0500 0200 01"},
        {"shorter than its fixed part", concat({message(5, from_hex("00 02 00")), keepalive()}), v1,
         ": BGP\n\tRoute Refresh Message (5), length: 22 (invalid)" + keepalive_line},
        {"shorter than its fixed part, last in the segment", message(5, from_hex("00 02 00")), v1,
         ": BGP\n\tRoute Refresh Message (5), length: 22 (invalid)"},
    });
}
