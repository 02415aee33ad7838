#include <gtest/gtest.h>

#include "dissect/core/dumps.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/lower/mpls.h"
#include "dissect/lower/ppp_internal.h"
#include "tests/dissect/lower/serial_link_test.h"

using dissect_test::options;
using dissect_test::run_cases;
using dissect_test::runner;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using serial_link_test::inner_ipv4;
using serial_link_test::inner_ipv6;
using serial_link_test::inner_text;
using serial_link_test::printer_case;
using serial_link_test::run_ppp_cases;

namespace
{

// An LCP Conf-Request with identifier 1 and no options.
const bytes lcp_request = from_hex("01 01 00 04");
const std::string lcp_request_text = "LCP, Conf-Request (0x01), id 1, length 6";

} // namespace

TEST(ppp, address_control_and_protocol_fields)
{
    const bytes ip4 = inner_ipv4();
    const bytes ip6 = inner_ipv6();
    const std::string ip4_text = inner_text(ip4, ip_print);
    const std::string ip6_text = inner_text(ip6, ip6_print);
    const std::string ip4_len = std::to_string(ip4.size() + 4);
    const options e{.print_link_header = 1};
    const std::string ip4_text_e = inner_text(ip4, ip_print, e);
    const std::string ip6_text_e = inner_text(ip6, ip6_print, e);
    run_ppp_cases({
        {"ff 03 is skipped", concat({from_hex("ff 03 c0 21"), lcp_request}), {}, lcp_request_text, 4},
        {"-e names the protocol", concat({from_hex("ff 03 c0 21"), lcp_request}), e,
         "LCP (0xc021), length 8: " + lcp_request_text, 4},
        {"odd first byte is a one-byte protocol", concat({from_hex("21"), ip4}), {}, ip4_text, 1},
        {"incoming marker under -e", concat({from_hex("00 03 00 21"), ip4}), e,
         "In  IP (0x0021), length " + ip4_len + ": " + ip4_text_e, 4},
        {"outgoing marker under -e", concat({from_hex("01 03 00 57"), ip6}), e,
         "Out IP6 (0x0057), length " + std::to_string(ip6.size() + 4) + ": " + ip6_text_e, 4},
        {"direction markers are silent without -e", concat({from_hex("00 03 00 21"), ip4}), {}, ip4_text, 4},
        {"compressed address and control, two-byte protocol", concat({from_hex("00 21"), ip4}), {}, ip4_text, 2},
        {"unknown protocol under -e stops after the header", from_hex("12 34 de ad"), e, "unknown (0x1234), length 4",
         2},
        {"unknown protocol without -e dumps the payload",
         from_hex("12 34 de ad be"),
         {},
         "unknown PPP protocol (0x1234) \n\t0x0000:  dead be",
         2},
        {"a named protocol without a printer dumps too", from_hex("c0 25 01"), {}, "LQM \n\t0x0000:  01", 2},
        {"length 1", from_hex("ff"), {}, " (invalid)", 0},
        {"address and control, then one byte", from_hex("ff 03 21"), {}, " (invalid)", 0},
        {"protocol field not captured", from_hex("ff 03 00 21"), {}, " [|ppp]", std::nullopt, std::nullopt, 3},
    });
}

TEST(ppp, protocol_demultiplexer)
{
    const bytes ip4 = inner_ipv4();
    const std::string ip4_text = inner_text(ip4, ip_print);
    const std::string ip6_text = inner_text(inner_ipv6(), ip6_print);
    const bytes mpls_ip4 = concat({from_hex("00 00 01 40"), ip4});
    const std::string mpls_text = inner_text(mpls_ip4, mpls_print);
    run_ppp_cases({
        {"ethertype-valued IPv4", concat({from_hex("08 00"), ip4}), {}, ip4_text},
        {"VJ uncompressed TCP goes to IPv4", concat({from_hex("00 2f"), ip4}), {}, ip4_text},
        {"ethertype-valued IPv6", concat({from_hex("86 dd"), inner_ipv6()}), {}, ip6_text},
        {"MPLS unicast", concat({from_hex("02 81"), mpls_ip4}), {}, mpls_text},
        {"MPLS multicast", concat({from_hex("02 83"), mpls_ip4}), {}, mpls_text},
        {"compressed data", from_hex("00 fd 01 02"), {}, "compressed PPP data"},
        {"OSI under -e",
         from_hex("00 23 81 01"),
         {.print_link_header = 1},
         "OSI (0x0023), length 4: OSI NLPID CLNP (0x81):  (invalid)"},
        {"BAP prints nothing", from_hex("c0 2d 01 02 03 04"), {}, ""},
        {"MLPPP begin and end", from_hex("00 3d c0 05"), {}, "MLPPP, seq 0x005, Flags [begin, end], length 2"},
        {"MLPPP no flags", from_hex("00 3d 00 05 aa"), {}, "MLPPP, seq 0x005, Flags [none], length 3"},
        {"MLPPP 12-bit sequence under -e",
         from_hex("00 3d 4f ff"),
         {.print_link_header = 1},
         "MLPPP (0x003d), length 4: seq 0xfff, Flags [end], length 2"},
        {"MLPPP short", from_hex("00 3d c0"), {}, "MLPPP,  (invalid)"},
        {"MLPPP not captured", from_hex("00 3d c0 05"), {}, "MLPPP, [|mlppp]", std::nullopt, std::nullopt, 3},
    });
}

TEST(ppp, hdlc_escaped_frames)
{
    const bytes ip4 = inner_ipv4();
    const std::string ip4_text = inner_text(ip4, ip_print);
    run_ppp_cases({
        {"flag byte as protocol: un-escaped and printed as LCP",
         from_hex("7e ff 7d 23 c0 21 01 01 00 04"),
         {},
         lcp_request_text,
         2},
        {"escapes inside the packet are undone", from_hex("7e ff 7d 23 c0 21 01 01 00 7d 24"), {}, lcp_request_text, 2},
        {"protocol 0x21 after un-escaping", concat({from_hex("7e 21"), ip4}), {}, ip4_text, 2},
        {"protocol still escaped", from_hex("7e ff 03 7e 21 00"), {}, "(protocol 0x7e21 invalid)"},
        {"two-byte protocol still escaped", from_hex("7e 7e 57 00"), {}, "(protocol 0x7e57 invalid)"},
        {"too short after ff 03", from_hex("7e ff 03 c0"), {}, " (invalid)"},
        {"too short after ff 03, cut by the capture", from_hex("7e ff 03 c0 21"), {}, " [|ppp]", {}, {}, 4},
        {"a final escape byte is dropped", from_hex("7e ff 7d"), {}, " (invalid)"},
        // The copy of a cut frame is cut where the frame is: the IP header
        // inside is cut, not short, as it is without the escaping.
        {"IP header cut by the capture", concat({from_hex("7e 21"), ip4}), {}, "IP  [|ip]", {}, {}, 12},
        {"IP header cut by the capture, without the escaping",
         concat({from_hex("21"), ip4}),
         {},
         "IP  [|ip]",
         {},
         {},
         11},
        {"IP header cut inside escaped bytes",
         concat({from_hex("7e 21 45 00 00 7d"), ip4}),
         {},
         "IP  [|ip]",
         {},
         {},
         6},
    });

    // The un-escaped copy is a buffer of its own: afterwards the bounds are
    // the packet's again.
    runner r;
    const bytes frame = concat({from_hex("21"), ip4});
    bool restored = false;
    const std::string text = r.call(frame, [&](dissect_context* ctx, const uint8_t* p) {
        const uint8_t* end = ctx->snapshot_end;
        ppp_hdlc(ctx, {p, static_cast<uint32_t>(frame.size())});
        restored = ctx->packet_start == p && ctx->snapshot_end == end && ctx->buffer_stack == nullptr;
    });
    EXPECT_EQ(text, ip4_text);
    EXPECT_TRUE(restored);
    EXPECT_EQ(r.call(frame, [](dissect_context* ctx, const uint8_t* p) { ppp_hdlc(ctx, {p, 0}); }), "");
}

TEST(ppp, hdlc_copy_is_released_when_the_inner_packet_is_cut)
{
    // The IPv4 printer sees 10 bytes of the copy, cut; the whole-packet dump
    // that follows must read the captured packet again.
    const bytes packet = concat({from_hex("7e 21"), inner_ipv4()});
    const bytes cut(packet.begin(), packet.begin() + 12);
    const std::string ip_text = "IP  [|ip]";
    std::string dump;
    {
        runner d;
        dump = d.call(cut, [&](dissect_context* ctx, const uint8_t* p) { print_hex_dump(ctx, "\n\t", p, 12); });
    }
    runner r({.hex_dump = 2});
    EXPECT_EQ(r.dissect({packet, 9, 12}), ip_text + dump + "\n");
}

TEST(ppp, link_types)
{
    const bytes ip4 = inner_ipv4();
    const std::string ip4_text = inner_text(ip4, ip_print);
    const bytes lcp = concat({from_hex("ff 03 c0 21"), lcp_request});
    const options x{.hex_dump = 1};
    run_cases({
        {"PPP", {lcp, 9}, {}, lcp_request_text + "\n"},
        {"PPP over serial links", {lcp, 166}, {}, lcp_request_text + "\n"},
        {"the link header is 4 bytes", {lcp, 9}, x, lcp_request_text + "\n\t0x0000:  0101 0004\n"},
        {"3 bytes captured", {lcp, 9, 3}, x, " [|ppp]\n"},
        {"HDLC framing", {lcp, 50}, {}, "LCP: " + lcp_request_text + "\n"},
        {"HDLC framing under -e, 4 header bytes",
         {lcp, 50},
         {.print_link_header = 1, .hex_dump = 1},
         "ff 03 8 LCP: " + lcp_request_text + "\n\t0x0000:  0101 0004\n"},
        {"HDLC framing, unknown protocol",
         {from_hex("ff 03 12 34 de ad"), 50},
         {},
         "unknown PPP protocol (0x1234): unknown PPP protocol (0x1234) \n\t0x0000:  dead\n"},
        {"HDLC framing, still escaped",
         {concat({from_hex("ff 03 7e 21"), ip4}), 50},
         {},
         "unknown PPP protocol (0x7e21): " + ip4_text + "\n"},
        {"HDLC framing, still escaped, IP header cut by the capture",
         {concat({from_hex("ff 03 7e 21"), ip4}), 50, 14},
         {},
         "unknown PPP protocol (0x7e21): IP  [|ip]\n"},
        {"HDLC framing, still escaped, a frame of 5 bytes",
         {from_hex("ff 03 7e ff 03"), 50},
         {},
         "unknown PPP protocol (0x7eff):  (invalid)\n"},
        {"HDLC framing, one byte captured", {from_hex("ff"), 50, std::nullopt, 10}, x, " [|ppp_hdlc]\n"},
        {"HDLC framing, three bytes captured", {lcp, 50, 3}, x, " [|ppp_hdlc]\n"},
        {"HDLC framing, a 3-byte frame", {from_hex("ff 03 c0"), 50}, x, " (invalid)\n"},
        {"HDLC framing, unknown address",
         {from_hex("20 03 aa bb"), 50},
         x,
         "unknown addr 20; ctrl 03\n\t0x0000:  aabb\n"},
        {"HDLC framing, unknown address under -e",
         {from_hex("20 03 aa bb"), 50},
         {.print_link_header = 1},
         "20 03 4 unknown addr 20; ctrl 03\n"},
        {"BSD/OS PPP prints nothing and keeps the header", {lcp, 16}, x, "\n\t0x0000:  ff03 c021 0101 0004\n"},
    });
}

TEST(ppp, reached_by_ethertype)
{
    const bytes frame = concat({from_hex("ff 03 c0 21"), lcp_request});
    runner r;
    EXPECT_EQ(r.dissect({frames::ethernet({.type = 0x880b}, frame)}), ": " + lcp_request_text + "\n");
}

TEST(ppp, nesting_is_bounded)
{
    // PPP in IPv4 in enhanced GRE (key and sequence present) in PPP ... far
    // deeper than any real packet.
    bytes frame = concat({from_hex("ff 03 c0 21"), lcp_request});
    for (int i = 0; i < 40; ++i) {
        const bytes gre = concat({from_hex("30 01 88 0b"), serial_link_test::be16(static_cast<uint32_t>(frame.size())),
                                  from_hex("00 01 00 00 00 01"), frame});
        frame = concat({from_hex("00 21"), frames::ipv4({.protocol = 47}, gre)});
    }
    runner r;
    const std::string text = r.dissect({frame, 9});
    EXPECT_EQ(text.find(lcp_request_text), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "]\n");
    EXPECT_NE(text.rfind(" [|"), std::string::npos);
}
