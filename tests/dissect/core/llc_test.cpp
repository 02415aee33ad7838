#include <gtest/gtest.h>

#include "dissect/core/llc.h"
#include "dissect/core/value_names.h"
#include "tests/dissect/core/network_frames.h"

using dissect_test::packet;
using dissect_test::run_cases;
using dissect_test::runner;
using frames::bytes;
using namespace network_frames;

namespace
{

const std::string addresses = std::string(mac1) + " > " + mac2;

// An 802.3 frame carrying exactly these LLC bytes.
bytes llc_frame(const bytes& llc)
{
    return frames::ethernet({.type = static_cast<uint16_t>(llc.size())}, llc);
}

const bytes ip_253 = frames::ipv4({.protocol = 253}, filler(4, 0));
const std::string ip_text = "IP 192.0.2.1 > 192.0.2.2:  ip-proto-253 4";

} // namespace

TEST(llc, sap_demultiplexing)
{
    const bytes ip_llc = frames::concat({frames::from_hex("06 06 03"), ip_253});
    // The command/response bit of the SSAP does not stop the demultiplexing.
    const bytes ip_response = frames::concat({frames::from_hex("06 07 03"), ip_253});
    // With the poll bit set it is no longer a plain UI frame.
    const bytes ip_poll = frames::concat({frames::from_hex("06 06 13"), ip_253});
    const std::string poll_dump = dumped(ip_poll);
    run_cases({
        {"SAP 0x06 is IP", {llc_frame(ip_llc)}, {}, ip_text + "\n"},
        {"SSAP response bit", {llc_frame(ip_response)}, {}, ip_text + "\n"},
        {"-e shows the LLC header before IP",
         {llc_frame(ip_llc)},
         {.print_link_header = 1},
         addresses + ", 802.3, length 27: LLC, dsap IP (0x06) Individual, ssap IP (0x06) Command, ctrl 0x03: " +
             "192.0.2.1 > 192.0.2.2:  ip-proto-253 4\n"},
        {"-e response and group bits",
         {llc_frame(frames::concat({frames::from_hex("07 07 03"), ip_253}))},
         {.print_link_header = 1},
         addresses + ", 802.3, length 27: LLC, dsap IP (0x06) Group, ssap IP (0x06) Response, ctrl 0x03: " +
             "192.0.2.1 > 192.0.2.2:  ip-proto-253 4\n"},
        {"poll bit",
         {llc_frame(ip_poll)},
         {},
         addresses + " IP Unnumbered, ui, Flags [Poll], length 27" + poll_dump + "\n"},
    });
}

TEST(llc, frame_formats)
{
    const bytes xid_bare = frames::from_hex("00 00 af");
    const bytes xid_802 = frames::from_hex("00 00 bf 81 01 02");
    const bytes xid_other = frames::from_hex("00 01 af 99 01 02");
    const bytes xid_short = frames::from_hex("00 00 af 81 01");
    const bytes test_frame = frames::from_hex("10 20 e3 61 62");
    const bytes supervisory = frames::from_hex("f0 f1 05 05");
    const bytes information = frames::from_hex("f0 f0 04 06 61 62");
    run_cases({
        {"XID with nothing after the header",
         {llc_frame(xid_bare)},
         {},
         addresses + " Null Unnumbered, xid, Flags [Command], length 3\n"},
        {"XID in the IEEE format, poll bit",
         {llc_frame(xid_802)},
         {},
         addresses + " Null Unnumbered, xid, Flags [Poll], length 6: 01 02\n"},
        {"XID in another format is dumped",
         {llc_frame(xid_other)},
         {},
         addresses + " Null Unnumbered, xid, Flags [Response], length 6" + dumped(xid_other) + "\n"},
        {"XID information longer than the frame's length",
         {llc_frame(xid_short)},
         {},
         addresses + " Null Unnumbered, xid, Flags [Command], length 5 (invalid)" + dumped(frames::from_hex("81 01")) +
             "\n"},
        {"XID cut short by the capture",
         {llc_frame(frames::concat({xid_short, {0x02}})), 1, 14u + 5},
         {},
         addresses + " Null Unnumbered, xid, Flags [Command], length 6 [|llc]" + dumped(frames::from_hex("81 01")) +
             "\n"},
        {"different SAPs",
         {llc_frame(test_frame)},
         {},
         std::string(mac1) + " Unknown SSAP 0x20 > " + mac2 + " Unknown DSAP 0x10 Unnumbered, test, " +
             "Flags [Command], length 5" + dumped(test_frame) + "\n"},
        {"supervisory frames are not dumped",
         {llc_frame(supervisory)},
         {},
         addresses + " NetBeui Supervisory, Receiver not Ready, rcv seq 2, Flags [Final], length 4\n"},
        {"-e two-byte control",
         {llc_frame(supervisory)},
         {.print_link_header = 1},
         addresses + ", 802.3, length 4: LLC, dsap NetBeui (0xf0) Individual, ssap NetBeui (0xf0) Response, " +
             "ctrl 0x0505: Supervisory, Receiver not Ready, rcv seq 2, Flags [Final], length 4\n"},
        {"information frames are dumped",
         {llc_frame(information)},
         {},
         addresses + " NetBeui Information, send seq 2, rcv seq 3, Flags [Command], length 6" + dumped(information) +
             "\n"},
    });
}

TEST(llc, short_headers_dump_what_is_there)
{
    const bytes two = frames::from_hex("f0 f0");
    const bytes three_of_four = frames::from_hex("f0 f0 00");
    run_cases({
        {"two bytes", {llc_frame(two)}, {}, " (invalid)" + dumped(two) + "\n"},
        // The short path dumps even under -q.
        {"two bytes, -q", {llc_frame(two)}, {.quiet = 1}, " (invalid)" + dumped(two) + "\n"},
        {"information frame needs four", {llc_frame(three_of_four)}, {}, " (invalid)" + dumped(three_of_four) + "\n"},
        {"two bytes captured",
         {llc_frame(frames::from_hex("f0 f0 03 00")), 1, 14u + 2},
         {},
         " [|llc]" + dumped(two) + "\n"},
        {"three bytes of an information frame captured",
         {llc_frame(frames::from_hex("f0 f0 00 00")), 1, 14u + 3},
         {},
         " [|llc]" + dumped(three_of_four) + "\n"},
    });
}

TEST(llc, results)
{
    struct result_case {
        const char* what;
        bytes llc;
        int32_t expected;
    };
    const std::vector<result_case> cases = {
        // A whole IPX header, so the IPX printer does not end the packet.
        {"raw Novell", frames::concat({frames::from_hex("ff ff 00 1e"), bytes(26, 0)}), 0},
        {"decoded UI", frames::concat({frames::from_hex("06 06 03"), ip_253}), 3},
        {"undecoded UI", frames::from_hex("f0 f0 03 00"), -3},
        {"supervisory", frames::from_hex("f0 f0 01 00"), 4},
        {"information", frames::from_hex("f0 f0 00 00"), -4},
        {"SNAP decoded", frames::concat({frames::from_hex("aa aa 03 000000 0800"), ip_253}), 8},
        {"SNAP undecoded", frames::from_hex("aa aa 03 000000 1234 00"), -8},
        {"SNAP header cut", frames::from_hex("aa aa 03 0000"), 8},
        {"short", frames::from_hex("f0"), 1},
    };
    for (const result_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r;
        int32_t result = 99;
        r.call(c.llc, [&](dissect_context* ctx, const uint8_t* p) {
            auto n = static_cast<uint32_t>(c.llc.size());
            result = llc_print(ctx, {p, n}, nullptr, nullptr);
        });
        EXPECT_EQ(result, c.expected);
    }
}

TEST(llc, without_address_references)
{
    runner r;
    const bytes llc = frames::from_hex("f0 f0 03");
    std::string out = r.call(llc, [&](dissect_context* ctx, const uint8_t* p) {
        llc_print(ctx, {p, 3}, nullptr, nullptr);
    });
    EXPECT_EQ(out, "NetBeui Unnumbered, ui, Flags [Command], length 3");
    const bytes mixed = frames::from_hex("f0 42 03");
    out = r.call(mixed, [&](dissect_context* ctx, const uint8_t* p) { llc_print(ctx, {p, 3}, nullptr, nullptr); });
    EXPECT_EQ(out, "STP > NetBeui Unnumbered, ui, Flags [Command], length 3");
}

TEST(snap, demultiplexing)
{
    const bytes snap_ip = frames::concat({frames::from_hex("aa aa 03 000000 0800"), ip_253});
    const bytes snap_appletalk_other = frames::from_hex("aa aa 03 080007 1234 00 00");
    const bytes snap_cisco_other = frames::from_hex("aa aa 03 00000c 9999 00");
    const bytes snap_unknown_type = frames::from_hex("aa aa 03 000000 4242 00");
    const bytes bridged = frames::concat(
        {frames::from_hex("aa aa 03 0080c2 0007 0000"), frames::ethernet({.type = 0x0806}, arp_request())});
    run_cases({
        {"encapsulated IPv4", {llc_frame(snap_ip)}, {}, ip_text + "\n"},
        {"-e",
         {llc_frame(snap_ip)},
         {.print_link_header = 1},
         addresses + ", 802.3, length 32: LLC, dsap SNAP (0xaa) Individual, ssap SNAP (0xaa) Command, " +
             "ctrl 0x03: oui Ethernet (0x000000), ethertype IPv4 (0x0800), length 24: " +
             "192.0.2.1 > 192.0.2.2:  ip-proto-253 4\n"},
        {"Appletalk OUI takes only AppleTalk",
         {llc_frame(snap_appletalk_other)},
         {},
         addresses +
             " SNAP, oui Appletalk (0x080007), pid Unknown (0x1234), length 2: " + dumped(snap_appletalk_other) + "\n"},
        {"unknown Cisco protocol",
         {llc_frame(snap_cisco_other)},
         {},
         addresses + " SNAP, oui Cisco (0x00000c), pid Unknown (0x9999), length 1: " + dumped(snap_cisco_other) + "\n"},
        {"unknown encapsulated type",
         {llc_frame(snap_unknown_type)},
         {},
         addresses + " SNAP, ethertype Unknown (0x4242), length 1: " + dumped(snap_unknown_type) + "\n"},
        {"-e: undecoded prints nothing more",
         {llc_frame(snap_unknown_type)},
         {.print_link_header = 1},
         addresses + ", 802.3, length 9: LLC, dsap SNAP (0xaa) Individual, ssap SNAP (0xaa) Command, " +
             "ctrl 0x03: oui Ethernet (0x000000), ethertype Unknown (0x4242), length 1: " + dumped(snap_unknown_type) +
             "\n"},
        {"bridged Ethernet after the pad", {llc_frame(bridged)}, {}, std::string("ARP, ") + arp_request_text + "\n"},
        {"bridged Ethernet without its pad",
         {llc_frame(frames::from_hex("aa aa 03 0080c2 0007 00"))},
         {},
         " (invalid)\n"},
        {"bridged Ethernet pad cut", {llc_frame(bridged), 1, 14u + 9}, {}, " [|snap]\n"},
        {"SNAP header cut", {llc_frame(frames::from_hex("aa aa 03 000000 0800")), 1, 14u + 5}, {}, " [|snap]\n"},
        {"SNAP header longer than the frame's length",
         {llc_frame(frames::from_hex("aa aa 03 0000"))},
         {},
         " (invalid)\n"},
    });
}

TEST(snap, pid_tables)
{
    EXPECT_STREQ(value_name_string(snap_pid_table_for_oui(0x00000c), "Unknown", 0x2000), "CDP");
    EXPECT_STREQ(value_name_string(snap_pid_table_for_oui(0x0080c2), "Unknown", 14), "BPDU");
    EXPECT_STREQ(value_name_string(snap_pid_table_for_oui(0x0000f8), "Unknown", 0x0800), "IPv4");
    EXPECT_STREQ(value_name_string(snap_pid_table_for_oui(0x123456), "Unknown", 0x0800), "Unknown");
}
