#include "dissect/control/openflow.h"
#include "dissect/core/context.h"
#include "dissect/core/ether.h"
#include "tests/dissect/control/openflow_test_support.h"

using app_test::verbosity;
using frames::concat;
using frames::text;
using namespace openflow_test;

namespace
{

// A port description: number, address 02:00:00:00:00:0N, name, then the
// six words from config to peer.
bytes phy_port(uint16_t number, const std::string& name, const std::string& words = std::string(48, '0'))
{
    bytes p = {static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number), 2, 0, 0, 0, 0,
               static_cast<uint8_t>(number)};
    bytes n = text(name);
    n.resize(16);
    return concat({p, n, from_hex(words)});
}

const std::string port_one = "\n\t  port_no 1, hw_addr 02:00:00:00:00:01, name 'eth1'";

} // namespace

TEST(openflow_1_0, errors_and_vendors)
{
    run({
        {"error with a code table", of10(1, from_hex("0002 0004")),
         head10("ERROR", 12) + "\n\t type BAD_ACTION, code BAD_OUT_PORT", verbosity(1)},
        {"error with data", of10(1, from_hex("0000 0001 aabb")),
         head10("ERROR", 14) + "\n\t type HELLO_FAILED, code EPERM\n\t data (2 octets)", verbosity(1)},
        {"code beyond its table", of10(1, from_hex("0004 0002")),
         head10("ERROR", 12) + "\n\t type PORT_MOD_FAILED, code invalid (0x0002)", verbosity(1)},
        {"type beyond the table", of10(1, from_hex("0009 0003")),
         head10("ERROR", 12) + "\n\t type invalid (0x0009), code invalid (0x0003)", verbosity(1)},
        {"vendor with opaque data", of10(4, from_hex("00002320 01020304")),
         head10("VENDOR", 16) + ", vendor 0x00002320 (Nicira Networks)\n\t data (4 octets)", verbosity(1)},
        {"Big Switch shell output", of10(4, from_hex("005c16c7 00000007 6869")),
         head10("VENDOR", 18) + ", vendor 0x005c16c7 (Big Switch Networks)\n\t subtype SHELL_OUTPUT, data 'hi'",
         verbosity(1)},
        {"Big Switch shell command", of10(4, from_hex("005c16c7 00000006 00000001 6c73")),
         head10("VENDOR", 22) +
             ", vendor 0x005c16c7 (Big Switch Networks)\n\t subtype SHELL_COMMAND, service 1, data 'ls'",
         verbosity(1)},
        {"Big Switch shell status too long", of10(4, from_hex("005c16c7 00000008 00000000 00000000")),
         head10("VENDOR", 24) +
             ", vendor 0x005c16c7 (Big Switch Networks)\n\t subtype SHELL_STATUS [len 8 != 4] (invalid)",
         verbosity(1)},
        {"Big Switch shell status", of10(4, from_hex("005c16c7 00000008 0000002a")),
         head10("VENDOR", 20) + ", vendor 0x005c16c7 (Big Switch Networks)\n\t subtype SHELL_STATUS, status 0x0000002a",
         verbosity(1)},
        {"Big Switch IP mask", of10(4, from_hex("005c16c7 00000000 03000000 ffffff00")),
         head10("VENDOR", 24) +
             ", vendor 0x005c16c7 (Big Switch Networks)\n\t subtype SET_IP_MASK, index 3, mask 255.255.255.0",
         verbosity(1)},
        {"Big Switch IP mask request", of10(4, from_hex("005c16c7 00000001 03000000 00000000")),
         head10("VENDOR", 24) + ", vendor 0x005c16c7 (Big Switch Networks)\n\t subtype GET_IP_MASK_REQUEST, index 3",
         verbosity(1)},
        {"Big Switch mirroring", of10(4, from_hex("005c16c7 00000005 01000000")),
         head10("VENDOR", 20) +
             ", vendor 0x005c16c7 (Big Switch Networks)\n\t subtype GET_MIRRORING_REPLY, report_mirror_ports ON",
         verbosity(1)},
        {"Big Switch mirroring flag out of range", of10(4, from_hex("005c16c7 00000003 05000000")),
         head10("VENDOR", 20) +
             ", vendor 0x005c16c7 (Big Switch Networks)\n\t subtype SET_MIRRORING, report_mirror_ports bogus (5)",
         verbosity(1)},
        {"Big Switch request that carries nothing", of10(4, from_hex("005c16c7 00000009 00")),
         head10("VENDOR", 17) +
             ", vendor 0x005c16c7 (Big Switch Networks)\n\t subtype GET_INTERFACES_REQUEST [len 1 != 0] (invalid)",
         verbosity(1)},
        {"Big Switch virtual port removal", of10(4, from_hex("005c16c7 00000011 00000009")),
         head10("VENDOR", 20) +
             ", vendor 0x005c16c7 (Big Switch Networks)\n\t subtype VIRTUAL_PORT_REMOVE_REQUEST, vport_no 9",
         verbosity(1)},
        {"Big Switch unknown subtype", of10(4, from_hex("005c16c7 00000028 0102")),
         head10("VENDOR", 18) + ", vendor 0x005c16c7 (Big Switch Networks)\n\t subtype unknown (0x00000028)",
         verbosity(1)},
        {"Big Switch without a subtype", of10(4, from_hex("005c16c7 0102")),
         head10("VENDOR", 14) + ", vendor 0x005c16c7 (Big Switch Networks)\n\t [len 2 < 4] (invalid)", verbosity(1)},
        {"Big Switch complaint needs the rest captured", of10(4, from_hex("005c16c7 00000008 00000000 00000000")),
         head10("VENDOR", 24) +
             ", vendor 0x005c16c7 (Big Switch Networks)\n\t subtype SHELL_STATUS [len 8 != 4] (invalid) [|openflow]",
         verbosity(1), 22},
    });
}

TEST(openflow_1_0, switch_features_and_config)
{
    const bytes features = from_hex("0000000000000001 00000100 01 000000 00000087 00000fff");
    const std::string switch_fields =
        "\n\t dpid 0x0000000000000001, n_buffers 256, n_tables 1"
        "\n\t capabilities 0x00000087 (FLOW_STATS, TABLE_STATS, PORT_STATS, ARP_MATCH_IP)"
        "\n\t actions 0x00000fff (OUTPUT, SET_VLAN_VID, SET_VLAN_PCP, STRIP_VLAN, SET_DL_SRC, SET_DL_DST, "
        "SET_NW_SRC, SET_NW_DST, SET_NW_TOS, SET_TP_SRC, SET_TP_DST, ENQUEUE)";
    run({
        {"no ports", of10(6, features), head10("FEATURES_REPLY", 32) + switch_fields, verbosity(1)},
        {"one port", of10(6, concat({features, phy_port(1, "eth1")})),
         head10("FEATURES_REPLY", 80) + switch_fields + port_one, verbosity(1)},
        {"a port cut short", of10(6, concat({features, zeros(6)})),
         head10("FEATURES_REPLY", 38) + switch_fields + " [\n\t  port def. length 6 < 48] (invalid)", verbosity(1)},
        {"reserved capability bit with another one",
         of10(6, from_hex("0000000000000001 00000100 01 000000 00000011 00001000")),
         head10("FEATURES_REPLY", 32) +
             "\n\t dpid 0x0000000000000001, n_buffers 256, n_tables 1"
             "\n\t capabilities 0x00000011 (FLOW_STATS, RESERVED) (bogus)\n\t actions 0x00001000 (bogus)",
         verbosity(1)},
        {"config reply", of10(8, from_hex("0001 0080")),
         head10("GET_CONFIG_REPLY", 12) + "\n\t flags FRAG_DROP, miss_send_len 128", verbosity(1)},
        {"set config with unknown flags", of10(9, from_hex("0005 ffff")),
         head10("SET_CONFIG", 12) + "\n\t flags invalid (0x0005), miss_send_len 65535", verbosity(1)},
        {"requests without bodies", concat({of10(5, {}), of10(7, {}), of10(18, {}), of10(19, {})}),
         head10("FEATURES_REQUEST", 8) + header("1.0", "GET_CONFIG_REQUEST", 8) + header("1.0", "BARRIER_REQUEST", 8) +
             header("1.0", "BARRIER_REPLY", 8),
         verbosity(1)},
    });
}

TEST(openflow_1_0, ports)
{
    const std::string words = "00000001 00000301 00000280 00000000 00001000 00000000";
    run({
        {"port status at -v", of10(12, concat({from_hex("02 00000000000000"), phy_port(1, "eth1", words)})),
         head10("PORT_STATUS", 64) + "\n\t reason MODIFY" + port_one, verbosity(1)},
        {"port status at -vv", of10(12, concat({from_hex("00 00000000000000"), phy_port(1, "eth1", words)})),
         head10("PORT_STATUS", 64) + "\n\t reason ADD" + port_one +
             "\n\t   config 0x00000001 (PORT_DOWN)\n\t   state 0x00000301 (STP_BLOCK, LINK_DOWN)"
             "\n\t   curr 0x00000280 (COPPER, AUTONEG)\n\t   advertised 0x00000000"
             "\n\t   supported 0x00001000 (bogus)\n\t   peer 0x00000000",
         verbosity(2)},
        {"port state with an unassigned bit",
         of10(12, concat({from_hex("07 00000000000000"),
                          phy_port(0xfffe, "local", "00000080 00000401 00000000 00000000 00000000 00000000")})),
         head10("PORT_STATUS", 64) +
             "\n\t reason invalid (0x07)\n\t  port_no LOCAL, hw_addr 02:00:00:00:00:fe, name 'local'"
             "\n\t   config 0x00000080 (bogus)\n\t   state 0x00000401 (STP_LISTEN, LINK_DOWN) (bogus)"
             "\n\t   curr 0x00000000\n\t   advertised 0x00000000\n\t   supported 0x00000000\n\t   peer 0x00000000",
         verbosity(2)},
        {"port description must be captured at -v",
         of10(12, concat({from_hex("02 00000000000000"), phy_port(1, "eth1", words)})),
         head10("PORT_STATUS", 64) + "\n\t reason MODIFY" + port_one + " [|openflow]", verbosity(1), 60},
        {"port mod", of10(15, from_hex("0003 020000000003 00000011 000000ff 00000820 00000000")),
         head10("PORT_MOD", 32) +
             "\n\t port_no 3, hw_addr 02:00:00:00:00:03\n\t  config 0x00000011 (PORT_DOWN, NO_FLOOD)"
             "\n\t  mask 0x000000ff (PORT_DOWN, NO_STP, NO_RECV, NO_RECV_STP, NO_FLOOD, NO_FWD, NO_PACKET_IN) (bogus)"
             "\n\t  advertise 0x00000820 (1GB_FD, PAUSE_ASYM)",
         verbosity(1)},
        {"queue config request", of10(20, from_hex("fffc 0000")),
         head10("QUEUE_GET_CONFIG_REQUEST", 12) + "\n\t port ALL", verbosity(1)},
        {"queue config reply",
         of10(21, from_hex("0001 000000000000 00000007 0018 0000 0001 0010 00000000 007d 000000000000")),
         head10("QUEUE_GET_CONFIG_REPLY", 40) +
             "\n\t port 1\n\t  queue_id 7, len 24\n\t   property MIN_RATE, len 16, rate 12.5%",
         verbosity(2)},
    });
}

TEST(openflow_1_0, flows)
{
    const bytes all_wildcarded = concat({from_hex("003fffff"), zeros(36)});
    const bytes output_to_2 = from_hex("0000 0008 0002 0000");
    auto flow_mod = [&](const char* command, const char* timers) {
        return concat({all_wildcarded, from_hex("00000000000000ff"), from_hex(command), from_hex(timers),
                       from_hex("ffffffff 0005 0001"), output_to_2});
    };
    run({
        {"add", of10(14, flow_mod("0000", "0000 0000 0000")),
         head10("FLOW_MOD", 80) +
             "\n\t cookie 0x00000000000000ff, command ADD, buffer_id NONE, flags 0x0001 (SEND_FLOW_REM)"
             "\n\t action type OUTPUT, len 8, port 2",
         verbosity(1)},
        {"modify with timers", of10(14, flow_mod("0001", "000a 0014 8000")),
         head10("FLOW_MOD", 80) +
             "\n\t cookie 0x00000000000000ff, command MODIFY, idle_timeout 10, hard_timeout 20, priority 32768, "
             "buffer_id NONE, flags 0x0001 (SEND_FLOW_REM)\n\t action type OUTPUT, len 8, port 2",
         verbosity(1)},
        {"delete names the out port", of10(14, flow_mod("0003", "0000 0000 0000")),
         head10("FLOW_MOD", 80) +
             "\n\t cookie 0x00000000000000ff, command DELETE, out_port 5, flags 0x0001 (SEND_FLOW_REM)"
             "\n\t action type OUTPUT, len 8, port 2",
         verbosity(1)},
        {"unknown command names neither", of10(14, flow_mod("0007", "0000 0000 0000")),
         head10("FLOW_MOD", 80) +
             "\n\t cookie 0x00000000000000ff, command invalid (0x0007), flags 0x0001 (SEND_FLOW_REM)"
             "\n\t action type OUTPUT, len 8, port 2",
         verbosity(1)},
        {"flow removed",
         of10(11, concat({all_wildcarded, from_hex("0000000000000001 0000 01 00 0000000a 00000005 "
                                                   "0000 0000 0000000000000003 0000000000000100")})),
         head10("FLOW_REMOVED", 88) +
             "\n\t cookie 0x0000000000000001, reason HARD_TIMEOUT, duration_sec 10, duration_nsec 5, packet_count 3, "
             "byte_count 256",
         verbosity(1)},
        {"flow removed with priority and idle timeout",
         of10(11, concat({all_wildcarded, from_hex("0000000000000001 0007 09 00 0000000a 00000005 "
                                                   "003c 0000 0000000000000003 0000000000000100")})),
         head10("FLOW_REMOVED", 88) +
             "\n\t cookie 0x0000000000000001, priority 7, reason unknown (0x09), duration_sec 10, duration_nsec 5, "
             "idle_timeout 60, packet_count 3, byte_count 256",
         verbosity(1)},
        {"flow removed of the wrong size", of10(11, zeros(72)), head10("FLOW_REMOVED", 80) + " (invalid)",
         verbosity(1)},
    });
}

namespace
{

const bytes carried_frame =
    frames::ethernet({}, frames::ipv4({.protocol = 17}, frames::udp({.destination_port = 9}, text("abcd"))));

// The text the Ethernet printer gives a frame by itself at verbosity 0.
std::string frame_text(const bytes& frame)
{
    dissect_test::runner r;
    return r.call(frame, [](dissect_context* ctx, const uint8_t* p) {
        inner_ether_print(ctx, {p, static_cast<uint32_t>(carried_frame.size())});
    });
}

bytes packet_in(const bytes& frame)
{
    return of10(10, concat({from_hex("ffffffff 003c 0001 00 00"), frame}));
}

std::string packet_in_fields(size_t frame_length)
{
    return "\n\t buffer_id NONE, total_len 60, in_port 1, reason NO_MATCH\n\t data (" + std::to_string(frame_length) +
           " octets)";
}

// A DNS query in a frame, and what the frame prints whole and cut inside
// the question.
const bytes dns_frame = frames::ethernet(
    {}, frames::ipv4({.protocol = 17},
                     frames::udp({.source_port = 1, .destination_port = 53},
                                 from_hex("1234 0100 0001 0000 0000 0000 07 6578616d706c65 03 636f6d 00 0001 0001"))));
const std::string dns_line = "IP 192.0.2.1.1 > 192.0.2.2.53: 4660+ A? example.com. (29)";
const std::string dns_cut_line = "IP 192.0.2.1.1 > 192.0.2.2.53: 4660+ [|domain]";

// Its first bytes, as a switch sends them: the lengths inside count the
// whole frame.
const bytes dns_frame_start(dns_frame.begin(), dns_frame.end() - 10);

} // namespace

TEST(openflow_1_0, carried_frames)
{
    const bytes echo = of10(2, from_hex("6162"), 2);
    const std::string echo_dumped =
        header("1.0", "ECHO_REQUEST", 10, 2) + "\n\t data (2 octets)\n\t  0x0000:  6162" + std::string(37, ' ') + "ab";
    const size_t n = carried_frame.size();
    const size_t in_length = 18 + n;
    const size_t out_length = 24 + n;
    const bytes out = of10(13, concat({from_hex("ffffffff ffff 0008 0000 0008 0002 0000"), carried_frame}));
    const auto dns_in_fields = [](size_t frame_length) {
        return "\n\t buffer_id NONE, total_len 60, in_port 1, reason NO_MATCH\n\t data (" +
               std::to_string(frame_length) + " octets), frame decoding below\n";
    };
    const std::string dns_fields = dns_in_fields(dns_frame.size());
    const bytes dns_out = of10(13, concat({from_hex("ffffffff ffff 0008 0000 0008 0002 0000"), dns_frame}));
    const std::string dns_out_fields = "\n\t buffer_id 0xffffffff, in_port NONE, actions_len 8"
                                       "\n\t action type OUTPUT, len 8, port 2\n\t data (" +
                                       std::to_string(dns_frame.size()) + " octets), frame decoding below\n";
    const std::string out_fields = "\n\t buffer_id 0xffffffff, in_port NONE, actions_len 8"
                                   "\n\t action type OUTPUT, len 8, port 2\n\t data (" +
                                   std::to_string(n) + " octets)";
    run({
        {"packet in at -v", packet_in(carried_frame),
         head10("PACKET_IN", static_cast<unsigned>(in_length)) + packet_in_fields(n), verbosity(1)},
        {"packet in without a frame", of10(10, from_hex("00000100 0000 fffe 05 00")),
         head10("PACKET_IN", 18) + "\n\t buffer_id 0x00000100, total_len 0, in_port LOCAL, reason invalid (0x05)",
         verbosity(3)},
        {"packet in decodes its frame at -vvv, the next message at -vvv again",
         concat({packet_in(carried_frame), echo}),
         head10("PACKET_IN", static_cast<unsigned>(in_length)) + packet_in_fields(n) + ", frame decoding below\n" +
             frame_text(carried_frame) + echo_dumped,
         verbosity(3)},
        // The frame's printer reads nothing of the UDP payload: the data cut
        // after its headers is cut all the same, by the capture or by the
        // end of the segment.
        {"packet in whose data the capture cuts", packet_in(carried_frame),
         head10("PACKET_IN", static_cast<unsigned>(in_length)) + packet_in_fields(n) + ", frame decoding below\n" +
             frame_text(carried_frame) + " [|openflow]",
         verbosity(3), in_length - 2},
        {"packet in whose data the segment cuts", concat({packet_in(carried_frame), echo}),
         head10("PACKET_IN", static_cast<unsigned>(in_length)) + packet_in_fields(n) + ", frame decoding below\n" +
             frame_text(carried_frame) + " [|openflow]",
         verbosity(3), std::nullopt, in_length - 2},
        {"frame of a packet out", concat({out, echo}),
         head10("PACKET_OUT", static_cast<unsigned>(out_length)) + out_fields + ", frame decoding below\n" +
             frame_text(carried_frame) + echo_dumped,
         verbosity(3)},
        {"after the frame a truncation is OpenFlow's again", concat({out, echo}),
         head10("PACKET_OUT", static_cast<unsigned>(out_length)) + out_fields + ", frame decoding below\n" +
             frame_text(carried_frame) + header("1.0", "ECHO_REQUEST", 10, 2) +
             "\n\t data (2 octets)\n\t  0x0000:  61" + std::string(39, ' ') + "a [|openflow]",
         verbosity(3), out.size() + 9},
        // A frame whose own printer marks the cut ends the packet with that
        // marker alone.
        {"packet in whose DNS frame the segment cuts", packet_in(dns_frame),
         head10("PACKET_IN", static_cast<unsigned>(18 + dns_frame.size())) + dns_fields + dns_cut_line, verbosity(3),
         std::nullopt, 18 + dns_frame.size() - 10},
        {"packet in whose DNS frame the capture cuts, a message after it", concat({packet_in(dns_frame), echo}),
         head10("PACKET_IN", static_cast<unsigned>(18 + dns_frame.size())) + dns_fields + dns_cut_line, verbosity(3),
         18 + dns_frame.size() - 10},
        {"packet out whose DNS frame the segment cuts", dns_out,
         head10("PACKET_OUT", static_cast<unsigned>(dns_out.size())) + dns_out_fields + dns_cut_line, verbosity(3),
         std::nullopt, dns_out.size() - 10},
        {"packet in whose DNS frame is whole", packet_in(dns_frame),
         head10("PACKET_IN", static_cast<unsigned>(18 + dns_frame.size())) + dns_fields + dns_line, verbosity(3)},
        // The message holds all the switch sent: the next one follows.
        {"packet in with only the start of a frame, a message after it", concat({packet_in(dns_frame_start), echo}),
         head10("PACKET_IN", static_cast<unsigned>(18 + dns_frame_start.size())) +
             dns_in_fields(dns_frame_start.size()) + dns_cut_line + echo_dumped,
         verbosity(3)},
        {"packet out actions longer than the body", of10(13, from_hex("ffffffff 0001 0010 0000 0008 0002 0000")),
         head10("PACKET_OUT", 24) +
             "\n\t buffer_id 0xffffffff, in_port 1, actions_len 16 [actions_len 16 > 8] (invalid)",
         verbosity(1)},
    });
}

// A carried frame cut short ends the packet, and the verbosity it ran under
// is put back after it, as dissect_packet does after every packet.
TEST(openflow_1_0, truncated_carried_frame_restores_the_context)
{
    const bytes message = packet_in(carried_frame);
    const size_t cut = 18 + 14 + 3; // inside the carried IPv4 length
    bytes captured(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(cut));

    dissect_test::runner r(verbosity(3));
    std::string text = r.call(captured, [&](dissect_context* ctx, const uint8_t* p) {
        openflow_print(ctx, {p, static_cast<uint32_t>(message.size())});
    });
    bytes frame_part(carried_frame.begin(), carried_frame.begin() + 17);
    EXPECT_EQ(text, head10("PACKET_IN", static_cast<unsigned>(message.size())) +
                        packet_in_fields(carried_frame.size()) + ", frame decoding below\n" + frame_text(frame_part));
    EXPECT_EQ(r.context().options.verbose, 3);
}

// The same through the whole path: the packet after it prints at the run's
// verbosity, with the data dump that -vv brings.
TEST(openflow_1_0, packet_after_a_truncated_carried_frame)
{
    auto over_tcp = [](const bytes& payload) {
        return frames::ethernet(
            {}, frames::ipv4({.protocol = 6},
                             frames::tcp({.source_port = 6653, .destination_port = 40000, .flags = 0x18}, payload)));
    };
    const bytes first = over_tcp(packet_in(carried_frame));
    const bytes second = over_tcp(of10(2, from_hex("6162"), 2));

    dissect_test::runner r(verbosity(3));
    std::string truncated = r.dissect({.data = first, .captured_length = 14 + 20 + 20 + 18 + 17});
    EXPECT_NE(truncated.find(", frame decoding below\n"), std::string::npos) << truncated;
    EXPECT_EQ(r.context().options.verbose, 3);

    const std::string tail = header("1.0", "ECHO_REQUEST", 10, 2) + "\n\t data (2 octets)\n\t  0x0000:  6162" +
                             std::string(37, ' ') + "ab\n";
    std::string next = r.dissect({.data = second});
    ASSERT_GE(next.size(), tail.size());
    EXPECT_EQ(next.substr(next.size() - tail.size()), tail);
}

// Frames carried inside frames, as deep as a high verbosity lets them be
// decoded: the nesting limit ends the packet, and the context comes back.
TEST(openflow_1_0, deeply_carried_frames)
{
    bytes frame = carried_frame;
    for (int level = 0; level < 40; ++level)
        frame = frames::ethernet(
            {},
            frames::ipv4({.protocol = 6}, frames::tcp({.source_port = 6653, .destination_port = 40000, .flags = 0x18},
                                                      packet_in(frame))));
    dissect_test::runner r(verbosity(200));
    std::string text = r.dissect({.data = frame});
    const std::string tail = ", frame decoding below\n [|openflow]\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(r.context().options.verbose, 200);
    EXPECT_EQ(r.context().nesting_depth, 0);
}

// Over IPv4 and IPv6 alike, a carried frame the segment cuts ends the packet
// with its own marker, and the frame's lower verbosity does not outlast it.
TEST(openflow_1_0, carried_frame_cut_by_the_segment)
{
    const bytes message = packet_in(dns_frame);
    const bytes segment(message.begin(), message.end() - 10);
    const frames::tcp_fields ports{.source_port = 6653, .destination_port = 40000, .flags = 0x18};
    const bytes carriers[] = {
        frames::ethernet({}, frames::ipv4({.protocol = 6}, frames::tcp(ports, segment))),
        frames::ethernet({.type = 0x86dd}, frames::ipv6({.next_header = 6}, frames::tcp(ports, segment))),
    };
    const std::string tail = "frame decoding below\n" + dns_cut_line + "\n";
    for (const bytes& frame : carriers) {
        dissect_test::runner r(verbosity(3));
        const std::string text = r.dissect({.data = frame});
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
        EXPECT_EQ(r.context().options.verbose, 3);
    }
}
