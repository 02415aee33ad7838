#include <gtest/gtest.h>

#include "dissect/core/packet_types.h"
#include "dissect/core/span.h"
#include "dissect/core/udp.h"
#include "tests/dissect/core/transport_fixture.h"

using dissect_test::options;
using dissect_test::runner;
using frames::bytes;
using transport_test::carrier;
using transport_test::ip_family;

namespace
{

std::string udp_text(runner& r, const carrier& c, const frames::udp_fields& u, const bytes& payload = {})
{
    return transport_test::run(
        r, c, 17, frames::udp(u, payload),
        [&](dissect_context* ctx, const uint8_t* datagram, uint32_t length, const ip_carrier& ip) {
            transport_test::hand_up(ctx, {datagram, length}, ip, [&](pdu_span held) { udp_print(ctx, held, ip); });
        });
}

using udp_case = transport_test::transport_case<frames::udp_fields>;

void run_udp_cases(const std::vector<udp_case>& cases)
{
    transport_test::run_cases(cases, udp_text);
}

const bytes four = frames::from_hex("01020304");
const std::string v4_head = "192.0.2.1.1024 > 192.0.2.2.9000: ";

} // namespace

TEST(udp, lengths)
{
    run_udp_cases({
        {"plain", {}, {.destination_port = 9000}, four, {}, v4_head + "UDP, length 4"},
        {"IP payload below 8", {.length = 6}, {.destination_port = 9000}, {}, {}, v4_head + "truncated-udp 6"},
        {"UDP length below 8",
         {},
         {.destination_port = 9000, .length = 4},
         four,
         {},
         v4_head + "truncated-udplength 4"},
        {"UDP length 0 without a jumbogram",
         {},
         {.destination_port = 9000, .length = 0},
         four,
         {},
         v4_head + "truncated-udplength 0"},
        {"UDP length beyond the IP payload",
         {},
         {.destination_port = 9000, .length = 100},
         four,
         {},
         v4_head + "UDP, bad length 92 > 4"},
        {"the same in a fragment",
         {.fragmented = true},
         {.destination_port = 9000, .length = 100},
         four,
         {},
         v4_head + "UDP, length 92"},
        {"UDP length below the IP payload",
         {},
         {.destination_port = 9000, .length = 10},
         four,
         {},
         v4_head + "UDP, length 2"},
        {"jumbogram",
         {.family = ip_family::v6, .length = 70000},
         {.destination_port = 9000, .length = 0},
         four,
         {},
         "2001:db8::1.1024 > 2001:db8::2.9000: UDP, length 69992"},
        {"destination port not captured",
         {.captured = 3},
         {.destination_port = 9000},
         four,
         {},
         "192.0.2.1 > 192.0.2.2:  [|udp]"},
        {"length field not captured", {.captured = 5}, {.destination_port = 9000}, four, {}, v4_head + " [|udp]"},
        {"checksum not captured", {.captured = 7}, {.destination_port = 9000}, four, {}, v4_head + " [|udp]"},
        {"headers in between: ports only",
         {.protocol = 51},
         {.destination_port = 9000},
         four,
         {},
         "1024 > 9000: UDP, length 4"},
        {"headers in between, port cut",
         {.protocol = 51, .captured = 3},
         {.destination_port = 9000},
         four,
         {},
         " [|udp]"},
        {"quiet skips the port rows",
         {},
         {.destination_port = 53},
         four,
         {.quiet = 1},
         "192.0.2.1.1024 > 192.0.2.2.53: UDP, length 4"},
    });
}

TEST(udp, checksums)
{
    frames::udp_fields u{.destination_port = 9000};
    bytes datagram = frames::udp(u, four);
    std::string good4 = transport_test::correct_checksum_text({}, 17, datagram, 6);
    std::string good6 = transport_test::correct_checksum_text({.family = ip_family::v6}, 17, datagram, 6);
    const std::string v6_head = "2001:db8::1.1024 > 2001:db8::2.9000: ";
    run_udp_cases({
        {"IPv4 under -v: none", {.checksum = 0x1234}, u, four, {.verbose = 1}, v4_head + "UDP, length 4"},
        {"IPv4 under -vv, correct", {}, u, four, {.verbose = 2}, v4_head + "[udp sum ok] UDP, length 4"},
        {"IPv4 under -vv, wrong",
         {.checksum = 0x1234},
         u,
         four,
         {.verbose = 2},
         v4_head + "[bad udp cksum 0x1234 -> 0x" + good4 + "!] UDP, length 4"},
        {"IPv4 without a checksum", {.checksum = 0}, u, four, {.verbose = 2}, v4_head + "[no cksum] UDP, length 4"},
        {"-K", {.checksum = 0x1234}, u, four, {.verbose = 2, .no_checksum_verify = 1}, v4_head + "UDP, length 4"},
        {"fragment", {.checksum = 0x1234, .fragmented = true}, u, four, {.verbose = 2}, v4_head + "UDP, length 4"},
        {"payload not captured",
         {.checksum = 0x1234, .captured = 10},
         u,
         four,
         {.verbose = 2},
         v4_head + "UDP, length 4"},
        {"IPv6 under -v, correct",
         {.family = ip_family::v6},
         u,
         four,
         {.verbose = 1},
         v6_head + "[udp sum ok] UDP, length 4"},
        {"IPv6 under -v, wrong",
         {.family = ip_family::v6, .checksum = 0x1234},
         u,
         four,
         {.verbose = 1},
         v6_head + "[bad udp cksum 0x1234 -> 0x" + good6 + "!] UDP, length 4"},
        {"IPv6 zero field is checked like any other",
         {.family = ip_family::v6, .checksum = 0},
         u,
         four,
         {.verbose = 1},
         v6_head + "[bad udp cksum 0x0000 -> 0x" + good6 + "!] UDP, length 4"},
    });
}

// The dissector a row chose is seen by the protocol name it stores.
TEST(udp, port_rows_in_order)
{
    struct row_case {
        const char* what;
        uint16_t source, destination;
        bytes payload;
        options opts;
        const char* protocol;
        std::string text; // the start of the output
    };
    const bytes kip = frames::from_hex("00000200");
    const std::vector<row_case> cases = {
        {"53 before 67", 53, 67, four, {}, "domain", "192.0.2.1.53 > 192.0.2.2.67: "},
        {"either side", 67, 53, four, {}, "domain", ""},
        {"123 before 319", 319, 123, four, {}, "ntp", ""},
        {"5353 before 4500", 4500, 5353, four, {}, "domain", ""},
        {"4500", 4500, 40000, frames::from_hex("ff"), {}, "isakmp_rfc3948", ""},
        {"AFS range", 40000, 7005, four, {}, "rx", ""},
        {"RADIUS list", 1813, 40000, four, {}, "radius", ""},
        {"VAT by destination",
         40000,
         3456,
         frames::from_hex("00000005 00001234"),
         {},
         "vat",
         "192.0.2.1.40000 > 192.0.2.2.3456: udp/vat 0 c5 4660"},
        {"VAT not by source", 3456, 40000, four, {}, "udp", "192.0.2.1.3456 > 192.0.2.2.40000: UDP, length 4"},
        {"BFD by destination", 40000, 3785, four, {}, "bfd", ""},
        {"BFD not by source", 3784, 40000, four, {}, "udp", "192.0.2.1.3784 > 192.0.2.2.40000: UDP, length 4"},
        {"LWAPP control by source", 12223, 40000, four, {}, "lwapp_control", ""},
        {"Broadcom LI by source", 49152, 40000, four, {}, "bcm_li", ""},
        {"Broadcom LI not by destination",
         40000,
         49152,
         four,
         {},
         "udp",
         "192.0.2.1.40000 > 192.0.2.2.49152: UDP, length 4"},
        {"AppleTalk range with LAP type 2",
         40000,
         300,
         kip,
         {.verbose = 1, .no_checksum_verify = 1},
         "llap",
         "192.0.2.1.40000 > 192.0.2.2.300: kip "},
        {"AppleTalk range, other LAP type",
         40000,
         300,
         four,
         {},
         "udp",
         "192.0.2.1.40000 > 192.0.2.2.300: UDP, length 4"},
        {"last row in its range", 16639, 40000, kip, {}, "llap", ""},
        {"AppleTalk range, LAP type not captured",
         40000,
         300,
         frames::from_hex("0000"),
         {},
         "udp",
         "192.0.2.1.40000 > 192.0.2.2.300: UDP, length 2"},
        {"SOME/IP", 30490, 40000, four, {}, "someip", ""},
    };
    for (const row_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r(c.opts);
        std::string text = udp_text(r, {}, {.source_port = c.source, .destination_port = c.destination}, c.payload);
        EXPECT_EQ(text.substr(0, c.text.size()), c.text);
        EXPECT_STREQ(r.context().protocol_name, c.protocol);
    }
}

TEST(udp, nfs_calls_and_replies)
{
    const bytes call = frames::from_hex("00000005 00000000 00000002 000186a3");
    const bytes reply = frames::from_hex("00000006 00000001 00000000 00000000");
    struct nfs_case {
        const char* what;
        uint16_t source, destination;
        bytes payload;
        options opts;
        std::string text;
        const char* protocol;
        std::optional<size_t> captured = {}; // datagram bytes captured; else all
    };
    const std::vector<nfs_case> cases = {
        {"call", 800, 2049, call, {}, "192.0.2.1.800 > 192.0.2.2.2049: NFS request xid 5 16 (invalid)", "nfs"},
        {"call cut by the capture",
         800,
         2049,
         frames::concat({call, bytes(24, 0)}),
         {},
         "192.0.2.1.800 > 192.0.2.2.2049: NFS request xid 5 40 [|nfs]",
         "nfs",
         8 + 16},
        {"a call from NTP's port cut before its direction: no other row takes it",
         123,
         2049,
         frames::concat({call, bytes(24, 0)}),
         {},
         "192.0.2.1.123 > 192.0.2.2.2049: UDP, length 40",
         "udp",
         8 + 6},
        {"reply", 2049, 800, reply, {}, "192.0.2.1.2049 > 192.0.2.2.800: NFS reply xid 6 reply ok 16", "nfs"},
        {"reply sent to 2049", 800, 2049, reply, {}, "192.0.2.1.800 > 192.0.2.2.2049: UDP, length 16", "udp"},
        {"quiet", 800, 2049, call, {.quiet = 1}, "192.0.2.1.800 > 192.0.2.2.2049: UDP, length 16", "udp"},
    };
    for (const nfs_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r(c.opts);
        std::string text = udp_text(r, {.captured = c.captured},
                                    {.source_port = c.source, .destination_port = c.destination}, c.payload);
        EXPECT_EQ(text.substr(0, c.text.size()), c.text);
        EXPECT_STREQ(r.context().protocol_name, c.protocol);
    }
}

TEST(udp, packet_types_replace_the_port_rows)
{
    struct type_case {
        const char* what;
        int packet_type;
        bytes payload;
        const char* protocol;
        std::string text;
        bool whole = false;                  // the text is all of the output
        std::optional<size_t> captured = {}; // datagram bytes captured; else all
    };
    const bytes rpc_call = frames::from_hex("00000005 00000000");
    const bytes rpc_reply = frames::from_hex("00000005 00000001");
    const std::vector<type_case> cases = {
        {"carp prints nothing at all", PT_CARP, four, "udp", "", true},
        {"zmtp1 prints nothing at all", PT_ZMTP1, four, "udp", "", true},
        {"resp prints nothing at all", PT_RESP, four, "udp", "", true},
        {"rpc call: no endpoints", PT_RPC, rpc_call, "sunrpc", ""},
        {"rpc reply", PT_RPC, rpc_reply, "nfs", "192.0.2.1.2049 > 192.0.2.2.5:  (invalid)"},
        {"rpc reply cut by the capture", PT_RPC, frames::concat({rpc_reply, bytes(16, 0)}), "nfs",
         "192.0.2.1.2049 > 192.0.2.2.5:  [|nfs]", false, 8 + 8},
        {"rpc direction not captured", PT_RPC, rpc_call, "udp", " [|udp]", true, 8 + 4},
        {"rpc direction past the datagram", PT_RPC, four, "udp", " (invalid)", true},
        {"tftp on port 53", PT_TFTP, four, "tftp", "192.0.2.1.1024 > 192.0.2.2.53: "},
        {"vat", PT_VAT, frames::from_hex("00000005 00001234"), "vat",
         "192.0.2.1.1024 > 192.0.2.2.53: udp/vat 0 c5 4660"},
    };
    for (const type_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r({.packet_type = c.packet_type});
        std::string text = udp_text(r, {.captured = c.captured}, {.destination_port = 53}, c.payload);
        if (c.whole)
            EXPECT_EQ(text, c.text);
        else
            EXPECT_EQ(text.substr(0, c.text.size()), c.text);
        EXPECT_STREQ(r.context().protocol_name, c.protocol);
    }
}

// Whole frames through Ethernet and IP.
TEST(udp, whole_frames)
{
    const bytes datagram = frames::udp({.destination_port = 9000}, four);
    const bytes bye = frames::from_hex("81cb0001 00000001");
    const bytes v4_frame = frames::ethernet({}, frames::ipv4({}, datagram));
    const bytes v4_bad = frames::ethernet({}, frames::ipv4({.transport_checksum = 0x1234}, datagram));
    const bytes v6_frame = frames::ethernet({.type = 0x86dd}, frames::ipv6({}, datagram));
    // Ethernet padding after the IP datagram is not UDP payload.
    bytes padded = frames::ethernet({}, frames::ipv4({}, frames::udp({.destination_port = 9000}, bye)));
    padded.resize(60);
    // A byte after the UDP datagram that the IP datagram still holds.
    auto one_byte_after = [](uint16_t port, const bytes& payload) {
        const bytes datagram = frames::udp({.destination_port = port}, payload);
        return frames::ethernet({}, frames::ipv4({}, frames::concat({datagram, {0}})));
    };
    const bytes inner = frames::ethernet(
        {.source = "02:00:00:00:00:0a", .destination = "02:00:00:00:00:0b"},
        frames::ipv4({.source = "198.51.100.1", .destination = "198.51.100.2", .protocol = 253}, four));
    const std::string inner_text = "IP 198.51.100.1 > 198.51.100.2:  ip-proto-253 4\n";
    const std::string to = "IP 192.0.2.1.1024 > 192.0.2.2.";
    // RADIUS in an empty datagram, with an Access-Request's bytes after it.
    const bytes request = frames::concat({frames::from_hex("01 07 0040"), bytes(60, 0)});
    const bytes radius_after =
        frames::ethernet({}, frames::ipv4({}, frames::udp({.destination_port = 1812, .length = 8}, request)));
    dissect_test::run_cases({
        {"IPv4", {v4_frame}, {}, "IP 192.0.2.1.1024 > 192.0.2.2.9000: UDP, length 4\n"},
        {"IPv4 checksum under -vv",
         {v4_bad},
         {.verbose = 2},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 32)\n"
         "    192.0.2.1.1024 > 192.0.2.2.9000: [bad udp cksum 0x1234 -> 0x50a4!] UDP, length 4\n"},
        {"IPv6 checksum under -v",
         {v6_frame},
         {.verbose = 1},
         "IP6 (hlim 64, next-header UDP (17) payload length: 12) 2001:db8::1.1024 > 2001:db8::2.9000: "
         "[udp sum ok] UDP, length 4\n"},
        {"RTCP walk stops at the datagram, not the frame's padding",
         {padded},
         {.packet_type = PT_RTCP},
         "IP 192.0.2.1.1024 > 192.0.2.2.9000:  bye 8\n"},
        {"RTCP walk stops at the datagram, not the IP payload",
         {one_byte_after(9000, bye)},
         {.packet_type = PT_RTCP},
         "IP 192.0.2.1.1024 > 192.0.2.2.9000:  bye 8\n"},
        {"VXLAN frame ends with the datagram",
         {one_byte_after(4789, frames::concat({frames::from_hex("08 000000 000064 00"), inner}))},
         {},
         to + "4789: VXLAN, flags [I] (0x08), vni 100\n" + inner_text},
        {"VXLAN-GPE frame ends with the datagram",
         {one_byte_after(4790, frames::concat({frames::from_hex("00 0000 03 000001 00"), inner}))},
         {},
         to + "4790: VXLAN-GPE, flags [none], vni 1: " + inner_text},
        {"Geneve frame ends with the datagram",
         {one_byte_after(6081, frames::concat({frames::from_hex("00 00 6558 000001 00"), inner}))},
         {},
         to + "6081: Geneve, Flags [none], vni 0x1: " + inner_text},
        {"OTV frame ends with the datagram",
         {one_byte_after(8472, frames::concat({frames::from_hex("08 000005 000006 00"), inner}))},
         {},
         to + "8472: OTV, flags [I] (0x08), overlay 5, instance 6\n" + inner_text},
        {"RADIUS reads nothing after its datagram", {radius_after}, {}, to + "1812:  (invalid)\n"},
    });
    // A first fragment holding only the UDP header: the rest of the datagram
    // follows in other packets, so every type's first read is cut.
    const bytes header_only = frames::ethernet(
        {}, frames::ipv4({.flags_offset = 0x2000},
                         frames::udp({.source_port = 2000, .destination_port = 3000, .length = 9409}, {})));
    const std::string from = "IP 192.0.2.1.2000 > 192.0.2.2.3000: ";
    dissect_test::run_cases({
        {"-T cnfp in a first fragment", {header_only}, {.packet_type = PT_CNFP}, from + " [|cnfp]\n"},
        {"-T aodv in a first fragment", {header_only}, {.packet_type = PT_AODV}, from + " [|aodv]\n"},
        {"-T lmp in a first fragment", {header_only}, {.packet_type = PT_LMP}, from + " [|lmp]\n"},
        {"-T rpc in a first fragment", {header_only}, {.packet_type = PT_RPC}, "IP  [|udp]\n"},
    });
}
