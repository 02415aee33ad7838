#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dissect/core/dispatch.h"
#include "dissect/core/dumps.h"
#include "tests/dissect/core/network_frames.h"
#include "tests/dissect/lower/pseudo_header_test.h"

using frames::be16;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using pseudo_header_test::le16;
using pseudo_header_test::le32;

namespace
{

struct header_case {
    const char* what;
    int link_type;
    bytes header; // in front of the IPv4 packet
};

bytes ethernet_header()
{
    return concat({frames::mac_address(network_frames::mac2), frames::mac_address(network_frames::mac1), be16(0x0800)});
}

// The link headers in front of an IPv4 datagram of the size given, which
// NFLOG's payload attribute holds.
std::vector<header_case> link_headers(size_t datagram_size)
{
    const bytes ether = ethernet_header();
    const bytes ieee802_11 = concat(
        {from_hex("0800 0000"), frames::mac_address(network_frames::mac2), frames::mac_address(network_frames::mac1),
         frames::mac_address(network_frames::mac1), from_hex("0000 aaaa03 000000"), be16(0x0800)});
    return {
        {"Ethernet", DLT_EN10MB, ether},
        {"BSD loopback", DLT_NULL, le32(2)},
        {"OpenBSD enc", DLT_ENC, concat({le32(2), be16(0), be16(0x1234), le32(0)})},
        {"SLIP", DLT_SLIP, bytes(16, 0)},
        {"BSD/OS SLIP", DLT_SLIP_BSDOS, bytes(16, 0)},
        {"Symantec firewall", DLT_SYMANTEC_FIREWALL, concat({bytes(6, 0), be16(0x0800), bytes(36, 0)})},
        {"IP over IEEE 1394", DLT_APPLE_IP_OVER_IEEE1394, concat({bytes(16, 1), be16(0x0800)})},
        {"Solaris ipnet", DLT_IPNET, concat({from_hex("01 02"), bytes(22, 0)})},
        {"IP over InfiniBand", DLT_IPOIB, concat({bytes(40, 0), be16(0x0800), bytes(2, 0)})},
        {"Linux cooked", DLT_LINUX_SLL, concat({from_hex("0000 0001 0006 020000000001 0000"), be16(0x0800)})},
        {"Linux cooked v2", DLT_LINUX_SLL2,
         concat({be16(0x0800), from_hex("0000 00000002 0001 00 06 020000000001 0000")})},
        {"PPP", DLT_PPP, from_hex("ff03 0021")},
        {"PPP in HDLC framing", DLT_PPP_SERIAL, from_hex("ff03 0021")},
        {"Cisco HDLC inside PPP in HDLC framing", DLT_PPP_SERIAL, from_hex("0f00 0800")},
        {"Cisco HDLC", DLT_C_HDLC, from_hex("0f00 0800")},
        {"802.11 and its LLC/SNAP header", DLT_IEEE802_11, ieee802_11},
        {"radiotap and the 802.11 frame inside", DLT_IEEE802_11_RADIO,
         concat({from_hex("0000"), le16(8), le32(0), ieee802_11})},
        {"netANALYZER", DLT_NETANALYZER, concat({bytes(4, 0), ether})},
        {"netANALYZER transparent", DLT_NETANALYZER_TRANSPARENT, concat({bytes(12, 0), ether})},
        {"Broadcom tag in front", DLT_DSA_TAG_BRCM_PREPEND, concat({bytes(4, 0), ether})},
        {"NFLOG up to the payload attribute", DLT_NFLOG,
         concat({from_hex("02 00 0000"), le16(static_cast<uint16_t>(4 + datagram_size)), le16(9)})},
        {"PPI and the Ethernet header inside", DLT_PPI, concat({from_hex("00 00"), le16(8), le32(1), ether})},
        {"PKTAP and the Ethernet header inside", DLT_PKTAP, concat({le32(108), le32(1), le32(1), bytes(96, 0), ether})},
    };
}

} // namespace

// Each link printer answers the length of its link header, nested printers'
// included: -x once dumps the IPv4 packet alone.
TEST(link_types, the_dump_skips_each_link_header)
{
    const bytes ip =
        frames::ipv4({.source = "198.51.100.1", .destination = "198.51.100.2", .protocol = 253}, bytes(4, 0));
    const std::string dump = network_frames::hex_dumped(ip) + "\n";
    for (const header_case& c : link_headers(ip.size())) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r({.hex_dump = 1});
        const std::string text = r.dissect({concat({c.header, ip}), c.link_type});
        ASSERT_GE(text.size(), dump.size()) << text;
        EXPECT_EQ(text.substr(text.size() - dump.size()), dump) << text;
    }
}

// An OpenFlow message that crosses its TCP segment's end ends the packet
// with the marker, yet the capture lacks nothing: -x, -X and -A leave the
// link header out as after a packet that ends well. A packet the capture's
// cut ends is dumped from the frame's first byte.
TEST(link_types, a_carrier_end_dumps_after_each_link_header_and_a_cut_from_the_first)
{
    // A HELLO that claims 64 bytes, of which the segment holds its header.
    const bytes crossing = frames::ipv4(
        {.source = "198.51.100.1", .destination = "198.51.100.2", .protocol = 6},
        frames::tcp({.source_port = 40000, .destination_port = 6653, .flags = 0x18}, from_hex("01 00 0040 00000001")));
    // An IGRP header, read by the plain fetchers: the capture ends inside it.
    const bytes igrp = frames::ipv4({.source = "198.51.100.1", .destination = "198.51.100.2", .protocol = 9},
                                    from_hex("1164 0000 0000 0000 0000 0000"));
    constexpr size_t igrp_cut = 4;
    struct dump_option {
        dissect_test::options opts;
        void (*print)(dissect_context* ctx, const uint8_t* p, uint32_t length);
    };
    const dump_option dumps[] = {
        {{.hex_dump = 1},
         [](dissect_context* ctx, const uint8_t* p, uint32_t n) { print_hex_dump(ctx, "\n\t", p, n); }},
        {{.hex_ascii_dump = 1},
         [](dissect_context* ctx, const uint8_t* p, uint32_t n) { print_hex_ascii_dump(ctx, "\n\t", p, n); }},
        {{.ascii_dump = 1}, [](dissect_context* ctx, const uint8_t* p, uint32_t n) { print_ascii_dump(ctx, p, n); }},
    };
    auto dumped = [](const dump_option& d, const bytes& b) {
        dissect_test::runner r;
        return r.call(b, [&](dissect_context* ctx, const uint8_t* p) {
            d.print(ctx, p, static_cast<uint32_t>(b.size()));
        }) + "\n";
    };
    auto ends_with = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    const std::vector<header_case> crossing_headers = link_headers(crossing.size());
    const std::vector<header_case> igrp_headers = link_headers(igrp.size());
    for (size_t i = 0; i < crossing_headers.size(); ++i) {
        const header_case& c = crossing_headers[i];
        SCOPED_TRACE(c.what);
        const bytes igrp_frame = concat({igrp_headers[i].header, igrp});
        const bytes cut(igrp_frame.begin(), igrp_frame.end() - igrp_cut);
        // NFLOG asks for its payload attribute whole: it prints the marker
        // itself and answers its own 4-byte header.
        const bool nflog = c.link_type == DLT_NFLOG;
        const bytes cut_dumped(cut.begin() + (nflog ? 4 : 0), cut.end());
        for (const dump_option& d : dumps) {
            const std::string segment_end_dump = dumped(d, crossing);
            const std::string cut_dump = dumped(d, cut_dumped);
            dissect_test::runner r(d.opts);
            const std::string at_segment_end = r.dissect({concat({c.header, crossing}), c.link_type});
            EXPECT_NE(at_segment_end.find(" [|openflow]"), std::string::npos) << at_segment_end;
            EXPECT_TRUE(ends_with(at_segment_end, segment_end_dump)) << at_segment_end;
            const std::string at_cut = r.dissect({igrp_frame, c.link_type, static_cast<uint32_t>(cut.size())});
            EXPECT_NE(at_cut.find(nflog ? " [|nflog]" : " [|igrp]"), std::string::npos) << at_cut;
            EXPECT_TRUE(ends_with(at_cut, cut_dump)) << at_cut;
        }
    }
}

namespace
{

// A frame of a link type and where the payload its rows hand on starts.
struct handed_on_case {
    const char* what;
    int link_type;
    bytes frame;
    size_t payload_at;
};

// Where the packet just dissected noted its link payload, from its first
// byte; -1 where it noted none.
std::ptrdiff_t noted_at(dissect_context& ctx)
{
    if (ctx.link_payload == nullptr)
        return -1;
    return static_cast<std::ptrdiff_t>(reinterpret_cast<uintptr_t>(ctx.link_payload) -
                                       reinterpret_cast<uintptr_t>(ctx.packet_start));
}

} // namespace

// A link printer whose rows hand a payload on notes where it starts, so that
// a packet a carrier's end cuts is dumped from there; builds with assertions
// check on every packet that the note is where the printer's answer ends.
// Each frame carries a UDP datagram, which IP hands on through its row, or a
// payload the link layer's own rows hand on. Then every link type of the
// table is fed each of the frames, a payload of another link type's shape,
// so that one whose rows hand on what it finds there, unnoted, fails too.
TEST(link_types, a_payload_handed_on_is_noted_where_the_link_header_ends)
{
    const bytes ip = frames::ipv4({.source = "198.51.100.1", .destination = "198.51.100.2", .protocol = 17},
                                  frames::udp({.source_port = 40000, .destination_port = 40001}, bytes(4, 0)));
    std::vector<handed_on_case> cases;
    for (const header_case& c : link_headers(ip.size()))
        cases.push_back({c.what, c.link_type, concat({c.header, ip}), c.header.size()});
    // An EIGRP hello behind LocalTalk's short DDP header, of DDP type 88.
    const bytes eigrp = from_hex("02 05 0000 00000000 00000000 00000000 00000001");
    cases.push_back(
        {"LocalTalk and a short DDP header", DLT_LTALK,
         concat({from_hex("01 02 01"), be16(static_cast<uint16_t>(5 + eigrp.size())), from_hex("06 06 58"), eigrp}),
         8});
    cases.push_back({"LocalTalk and a long DDP header", DLT_LTALK,
                     concat({from_hex("01 02 02"), be16(static_cast<uint16_t>(13 + eigrp.size())),
                             from_hex("0000 0001 0002 01 02 06 06 58"), eigrp}),
                     16});
    cases.push_back({"raw IP", DLT_RAW, ip, 0});
    cases.push_back({"loopback", DLT_LOOP, concat({frames::be32(2), ip}), 4});
    cases.push_back({"PPPoE session", DLT_PPP_ETHER,
                     concat({from_hex("11 00 0001"), be16(static_cast<uint16_t>(2 + ip.size())), from_hex("0021"), ip}),
                     8});
    cases.push_back({"RFC 1483 LLC/SNAP", DLT_ATM_RFC1483, concat({from_hex("aaaa03 000000 0800"), ip}), 8});
    cases.push_back({"Frame Relay and its NLPID", DLT_FRELAY, concat({from_hex("0401 03 cc"), ip}), 4});
    cases.push_back({"token ring and its LLC/SNAP header", DLT_IEEE802,
                     concat({from_hex("10 40"), bytes(6, 2), bytes(6, 1), from_hex("aaaa03 000000 0800"), ip}), 22});
    cases.push_back({"FDDI and its LLC/SNAP header", DLT_FDDI,
                     concat({from_hex("50"), bytes(6, 2), bytes(6, 1), from_hex("aaaa03 000000 0800"), ip}), 21});

    for (const handed_on_case& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r;
        const std::string text = r.dissect({c.frame, c.link_type});
        EXPECT_EQ(noted_at(r.context()), static_cast<std::ptrdiff_t>(c.payload_at)) << text;
    }
    for (const link_printer_entry& row : link_printer_table)
        for (const handed_on_case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " as link type " + std::to_string(row.link_type));
            dissect_test::runner r;
            (void)r.dissect({c.frame, row.link_type});
        }
}
