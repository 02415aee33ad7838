#include <gtest/gtest.h>

#include "dissect/core/dumps.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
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

namespace
{

// The compressed-TCP tables live for the whole run, so every test uses
// connection numbers of its own.

const options e{.print_link_header = 1, .absolute_tcp_seq = 1};

// IPv4 and TCP with 20-byte headers and `payload` bytes of data.
bytes tcp_packet(size_t payload)
{
    return frames::ipv4({.protocol = 6}, frames::tcp({.flags = 0x18}, bytes(payload, 'a')));
}

// Pseudo-header of a packet sent as it is: the first 15 bytes of its header.
bytes plain(uint8_t direction, const bytes& ip)
{
    return concat({{direction}, bytes(ip.begin(), ip.begin() + 15), ip});
}

// Uncompressed TCP: the version nibble is 7 and the protocol field holds
// the connection number.
bytes uncompressed(uint8_t direction, uint8_t connection, const bytes& ip)
{
    bytes link(ip.begin(), ip.begin() + 15);
    link[0] = static_cast<uint8_t>(0x70 | (ip[0] & 0x0f));
    link[9] = connection;
    return concat({{direction}, link, ip});
}

// A compressed header, padded to the 15 bytes of the pseudo-header.
bytes compressed(uint8_t direction, const bytes& header, const bytes& ip)
{
    bytes link = header;
    link.resize(15, 0);
    return concat({{direction}, link, ip});
}

// The -x dump of these bytes, to tell where the link header ended.
std::string hex_dump_text(const bytes& b)
{
    runner r;
    return r.call(b, [&](dissect_context* ctx, const uint8_t* p) {
        print_hex_dump(ctx, "\n\t", p, static_cast<uint32_t>(b.size()));
    });
}

std::string ip_text(const bytes& ip)
{
    return inner_text(ip, ip_print, e);
}

} // namespace

TEST(slip, pseudo_header_and_ip_version)
{
    const bytes ip4 = inner_ipv4();
    const bytes ip6 = inner_ipv6();
    const std::string ip4_line = inner_text(ip4, ip_print);
    const std::string ip4_line_e = ip_text(ip4);
    const bytes inbound = plain(0, ip4);
    run_cases({
        {"IPv4 without -e", {plain(0, ip4), 8}, {}, ip4_line + "\n"},
        {"IPv4 inbound under -e", {plain(0, ip4), 8}, e, "I ip 40: " + ip4_line_e + "\n"},
        {"IPv6 outbound under -e", {plain(1, ip6), 8}, e, "O slip-96!: " + inner_text(ip6, ip6_print, e) + "\n"},
        {"other IP version", {concat({bytes(16, 0), from_hex("50 00")}), 8}, {}, "ip v5\n"},
        {"unknown link-level header",
         {concat({from_hex("00 35"), bytes(14, 0), ip4}), 8},
         e,
         "I slip-53!: " + ip4_line_e + "\n"},
        {"the link header is 16 bytes", {plain(0, ip4), 8}, {.hex_dump = 1}, ip4_line + hex_dump_text(ip4) + "\n"},
        {"15 bytes captured adds no link header",
         {plain(0, ip4), 8, 15},
         {.hex_dump = 1},
         " [|slip]" + hex_dump_text(bytes(inbound.begin(), inbound.begin() + 15)) + "\n"},
        {"BSD/OS SLIP skips its header", {plain(1, ip4), 15}, e, ip4_line_e + "\n"},
        {"BSD/OS SLIP cut in its header", {plain(1, ip4), 15, 10}, {}, " [|slip_bsdos]\n"},
    });
}

TEST(slip, van_jacobson_compression)
{
    const bytes data100 = tcp_packet(100);
    const bytes data30 = tcp_packet(30);
    const std::string text100 = ip_text(data100);
    const std::string text30 = ip_text(data30);
    runner r(e);
    const auto line = [&](const bytes& packet) { return r.dissect({packet, 8}); };

    EXPECT_EQ(line(uncompressed(0, 3, data100)), "I utcp 3: " + text100 + "\n");
    EXPECT_EQ(line(compressed(0, from_hex("cf 03 12 34"), data30)), "I ctcp 3 *S+100 30 (4): " + text30 + "\n");
    // The length just recorded is shown by the next special case.
    EXPECT_EQ(line(compressed(0, from_hex("cb 03 12 34"), data30)), "I ctcp 3 *SA+30 30 (4): " + text30 + "\n");
    // Directions keep separate tables.
    EXPECT_EQ(line(compressed(1, from_hex("cf 03 12 34"), data30)), "O ctcp 3 *S+0 30 (4): " + text30 + "\n");
    EXPECT_EQ(line(compressed(1, from_hex("8c 12 34 05 00 01 00"), data100)),
              "O ctcp * A+5 S+256 100 (7): " + text100 + "\n");
    EXPECT_EQ(line(compressed(1, from_hex("82 12 34 00 ff fb"), data100)), "O ctcp * W-5 100 (6): " + text100 + "\n");
    EXPECT_EQ(line(compressed(1, from_hex("e3 04 12 34 07 00 01 2c 09"), data100)),
              "O ctcp 4 U=7 W+300 I+9 100 (9): " + text100 + "\n");
    // The TCP header must be captured to record the length.
    EXPECT_EQ(r.dissect({compressed(1, from_hex("c0 05 12 34"), data100), 8, 50}), "O ctcp 5 [|slip]\n");
    // Deltas that run past the 15 bytes kept for the compressed header are
    // not read from the IP header behind them.
    const bytes overlong = concat({{1}, from_hex("e7 06 12 34 00 00 01 00 00 02 00 00 03 00 00"), data100});
    EXPECT_EQ(line(overlong), "O ctcp 6 U=1 W+2 A+3 (invalid)\n");
    EXPECT_EQ(r.dissect({overlong, 8, 40}), "O ctcp 6 U=1 W+2 A+3 (invalid)\n");
    EXPECT_EQ(line(compressed(1, from_hex("e7 06 12 34 00 00 01 00 00 02 00 00 03 04"), data100)),
              "O ctcp 6 U=1 W+2 A+3 I+4 100 (14): " + text100 + "\n");
}

TEST(slip, invalid_direction_and_impossible_lengths)
{
    const bytes data100 = tcp_packet(100);
    const bytes data50 = tcp_packet(50);
    // Header lengths beyond the packet's length leave no payload, not a
    // wrapped count.
    bytes oversized = data50;
    oversized[0] = 0x4f;  // a 60-byte IPv4 header: the TCP header starts at 60
    oversized[72] = 0xf0; // ... and claims 60 bytes of the 90 too
    const std::string text100 = ip_text(data100);
    const std::string text50 = ip_text(data50);
    const std::string oversized_text = ip_text(oversized);
    runner r(e);
    const auto line = [&](const bytes& packet) { return r.dissect({packet, 8}); };

    EXPECT_EQ(line(uncompressed(0, 7, data100)), "I utcp 7: " + text100 + "\n");
    // A bogus direction still names the connection but records no length.
    EXPECT_EQ(line(uncompressed(2, 7, data50)), "Invalid direction 2 utcp 7: " + text50 + "\n");
    EXPECT_EQ(line(compressed(0, from_hex("8b 12 34"), data50)), "I ctcp * *SA+100 50 (3): " + text50 + "\n");
    EXPECT_EQ(line(compressed(9, from_hex("cf 07 12 34"), data50)), "Invalid direction 9 " + text50 + "\n");

    // The oversized headers record no payload over the 100 bytes before.
    EXPECT_EQ(line(uncompressed(1, 8, data100)), "O utcp 8: " + text100 + "\n");
    EXPECT_EQ(line(uncompressed(1, 8, oversized)), "O utcp 8: " + oversized_text + "\n");
    EXPECT_EQ(line(compressed(1, from_hex("cf 08 12 34"), data50)), "O ctcp 8 *S+0 50 (4): " + text50 + "\n");
}
