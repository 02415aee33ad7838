#include <gtest/gtest.h>

#include "dissect/core/ip_demux.h"
#include "dissect/core/unwind.h"
#include "tests/dissect/core/network_frames.h"

using dissect_test::packet;
using dissect_test::run_cases;
using dissect_test::runner;
using frames::bytes;
using namespace network_frames;

namespace
{

packet over_ipv4(uint8_t protocol, const bytes& payload)
{
    return packet{frames::ethernet({.type = 0x0800}, frames::ipv4({.protocol = protocol}, payload))};
}

packet over_ipv6(uint8_t next_header, const bytes& payload)
{
    return packet{frames::ethernet({.type = 0x86dd}, frames::ipv6({.next_header = next_header}, payload))};
}

const std::string ip_route = "IP 192.0.2.1 > 192.0.2.2: ";
const std::string ip6_route = "IP6 2001:db8::1 > 2001:db8::2: ";

// What the demultiplexer prints for a 6-byte payload.
std::string demultiplexed(uint8_t protocol, uint32_t ip_version, int no_name_lookup)
{
    runner r({.no_name_lookup = no_name_lookup});
    const bytes payload = filler(6, 0);
    return r.call(payload, [&](dissect_context* ctx, const uint8_t* p) {
        ip_carrier ip{};
        ip.version = static_cast<uint8_t>(ip_version);
        ip.ttl = 64;
        ip_next_proto_print(ctx, {p, 6}, protocol, ip);
    });
}
} // namespace

TEST(ip_demux, protocols_of_the_other_version)
{
    run_cases({
        {"ICMPv6 over IPv4", over_ipv4(58, filler(8, 0)), {}, ip_route + "[ICMPv6 requires IPv6] (invalid)\n"},
        {"Ethernet over IPv4", over_ipv4(143, filler(8, 0)), {}, ip_route + "[Ethernet requires IPv6] (invalid)\n"},
        {"ICMP over IPv6", over_ipv6(1, filler(8, 0)), {}, ip6_route + "[ICMP requires IPv4] (invalid)\n"},
        {"IGMP over IPv6", over_ipv6(2, filler(8, 0)), {}, ip6_route + "[IGMP requires IPv4] (invalid)\n"},
    });
}

TEST(ip_demux, fixed_texts)
{
    EXPECT_EQ(demultiplexed(59, 6, 1), "no next header");
    EXPECT_EQ(demultiplexed(77, 4, 1), " nd 6");
    EXPECT_EQ(demultiplexed(253, 4, 1), " ip-proto-253 6");
    EXPECT_EQ(demultiplexed(253, 4, 0), " exptest-253 6");
    EXPECT_EQ(demultiplexed(61, 6, 0), " ip-proto-61 6");
    // Extension headers reach the table only from IPv4.
    EXPECT_EQ(demultiplexed(44, 4, 0), " ipv6-frag 6");
}

TEST(ip_demux, tunnels)
{
    const bytes inner4 =
        frames::ipv4({.source = "192.0.2.3", .destination = "192.0.2.4", .protocol = 253}, filler(4, 0));
    const bytes inner6 =
        frames::ipv6({.source = "2001:db8::3", .destination = "2001:db8::4", .next_header = 253}, filler(4, 0));
    const bytes inner_ether = frames::ethernet({.type = 0x0806}, arp_request());
    const bytes inner_llc = frames::ethernet({.type = 6}, frames::from_hex("424203 000000"));
    run_cases({
        {"IPv4 in IPv4", over_ipv4(4, inner4), {}, ip_route + "IP 192.0.2.3 > 192.0.2.4:  ip-proto-253 4\n"},
        {"IPv6 in IPv4", over_ipv4(41, inner6), {}, ip_route + "IP6 2001:db8::3 > 2001:db8::4:  ip-proto-253 4\n"},
        {"IPv4 in IPv6", over_ipv6(4, inner4), {}, ip6_route + "IP 192.0.2.3 > 192.0.2.4:  ip-proto-253 4\n"},
        {"Ethernet in IPv6", over_ipv6(143, inner_ether), {}, ip6_route + "ARP, " + arp_request_text + "\n"},
        // The 802.3 length, not the fragment's end, ends the LLC payload.
        {"802.3 in an IPv6 first fragment",
         {frames::ip_first_fragment(143, inner_llc, 16, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|16)  [|llc]\n\t0x0000:  4242                                     "
         "BB\n"},
        {"-e: Ethernet in IPv6 shows the inner header",
         over_ipv6(143, inner_ether),
         {.print_link_header = 1},
         std::string(mac1) + " > " + mac2 + ", ethertype IPv6 (0x86dd), length 96: 2001:db8::1 > 2001:db8::2: " + mac1 +
             " > " + mac2 + ", ethertype ARP (0x0806), length 42: " + arp_request_text + "\n"},
    });
}

TEST(ip_demux, authentication_header_cut)
{
    run_cases({
        {"no AH byte captured",
         {over_ipv4(51, frames::from_hex("fd01 0000 00000001 00000001")).data, 1, 14u + 20},
         {},
         ip_route + " [|ah]\n"},
        {"no room for AH in the datagram", over_ipv4(51, {}), {}, ip_route + " (invalid)\n"},
    });
}

TEST(ip_demux, mixed_nesting_ends_as_truncated)
{
    // IPv6 carrying Ethernet carrying IPv6 ... every level counts.
    bytes packet_bytes = frames::ipv6({.next_header = 253}, filler(4, 0));
    const int levels = 40;
    for (int i = 0; i < levels; ++i) {
        const bytes frame = frames::ethernet({.type = 0x86dd}, packet_bytes);
        packet_bytes = frames::ipv6({.next_header = 143}, frame);
    }
    const bytes outer = frames::ethernet({.type = 0x86dd}, packet_bytes);
    runner r;
    const std::string out = r.dissect({outer});
    // Ethernet and IPv6 alternate up to the depth limit: 16 pairs.
    std::string expected;
    for (int i = 0; i < maximum_nesting_depth / 2; ++i)
        expected += ip6_route;
    // The next Ethernet level unwinds before it names itself.
    expected += " [|ip6]\n";
    EXPECT_EQ(out, expected);
}
