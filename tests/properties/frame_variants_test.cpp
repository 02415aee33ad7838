#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "dissect/core/dispatch.h"
#include "dissect/core/names_internal.h"
#include "dissect/core/packet_types.h"
#include "dissect/core/span.h"
#include "tests/properties/frame_variants.h"
#include "tests/properties/marks.h"
#include "tests/properties/partial_carrier_check.h"

using frames::bytes;
using properties::ip_layout;
using properties::variant;
using properties::variant_kind;

namespace
{

const bytes ten = frames::from_hex("00112233445566778899");

bytes udp_v4(const frames::ethernet_fields& e = {}, const frames::ipv4_fields& ip = {})
{
    return frames::ethernet(e, frames::ipv4(ip, frames::udp({}, ten)));
}

bytes udp_v6(const bytes& extensions = {})
{
    frames::ipv6_fields ip{.next_header = static_cast<uint8_t>(extensions.empty() ? 17 : 0)};
    return frames::ethernet({.type = 0x86dd}, frames::ipv6(ip, frames::udp({}, ten), extensions));
}

uint16_t load16(const bytes& f, size_t at)
{
    return static_cast<uint16_t>(f[at] << 8 | f[at + 1]);
}

// Whether the transport checksum covers the `length` bytes at `at`, with the
// pseudo-header of the IPv4 or IPv6 header at ip_at.
bool checksum_holds(const bytes& f, size_t ip_at, uint8_t protocol, size_t at, size_t length)
{
    const bool v6 = f[ip_at] >> 4 == 6;
    bytes sum = v6 ? bytes(f.begin() + ip_at + 8, f.begin() + ip_at + 40)
                   : bytes(f.begin() + ip_at + 12, f.begin() + ip_at + 20);
    sum.insert(sum.end(), {0, 0, 0, protocol});
    sum.insert(sum.end(), {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    sum.insert(sum.end(), f.begin() + at, f.begin() + at + length);
    return frames::checksum(sum) == 0;
}

// The same for a UDP datagram as its length says.
bool udp_checksum_holds(const bytes& f, size_t ip_at, size_t udp_at)
{
    return checksum_holds(f, ip_at, 17, udp_at, load16(f, udp_at + 4));
}

} // namespace

TEST(frame_variants, locate_ip)
{
    // An IPv6 hop-by-hop header of 8 bytes (a PadN option), then UDP.
    const bytes hop_by_hop = frames::from_hex("1100010400000000");
    bytes cooked =
        frames::concat({frames::from_hex("0000000100060200000000010000 0800"), frames::ipv4({}, frames::udp({}, ten))});
    struct row {
        const char* what;
        int link_type;
        bytes frame;
        std::optional<ip_layout> expected;
    };
    const std::vector<row> rows = {
        {"IPv4 over Ethernet", 1, udp_v4(), ip_layout{4, 14, 52, false, 34, 18}},
        {"behind a VLAN tag", 1, udp_v4({.vlans = {{}}}), ip_layout{4, 18, 56, false, 38, 18}},
        {"an Ethernet trailer is not the datagram's", 1, frames::concat({udp_v4(), bytes(6)}),
         ip_layout{4, 14, 52, false, 34, 18}},
        {"a fragment carries no UDP header of its own", 1, udp_v4({}, {.flags_offset = 0x2000}),
         ip_layout{4, 14, 52, true, 0, 0}},
        {"a datagram longer than the frame", 1, udp_v4({}, {.total_length = 200}), std::nullopt},
        {"IPv6", 1, udp_v6(), ip_layout{6, 14, 72, false, 54, 18}},
        {"IPv6 past an extension header", 1, udp_v6(hop_by_hop), ip_layout{6, 14, 80, false, 62, 18}},
        {"IPv4 past an AH header", 1,
         frames::ethernet(
             {}, frames::ipv4({.protocol = 51},
                              frames::concat({frames::from_hex("11010000 00000100 00000005"), frames::udp({}, ten)}))),
         ip_layout{4, 14, 64, false, 46, 18}},
        // After AH trawl hands the next header to its protocol, an extension
        // header's number included.
        {"IPv6 past an AH header naming Hop-by-Hop", 1,
         frames::ethernet({.type = 0x86dd}, frames::ipv6({.next_header = 51},
                                                         frames::concat({frames::from_hex("00010000 00000100 00000005"),
                                                                         hop_by_hop, frames::udp({}, ten)}))),
         ip_layout{6, 14, 92, false, 0, 0}},
        {"Linux cooked", 113, cooked, ip_layout{4, 16, 54, false, 36, 18}},
        {"raw IP", 12, frames::ipv4({}, frames::udp({}, ten)), ip_layout{4, 0, 38, false, 20, 18}},
        {"PPP in HDLC framing", 50,
         frames::concat({frames::from_hex("ff03 0057"), frames::ipv6({}, frames::udp({}, ten))}),
         ip_layout{6, 4, 62, false, 44, 18}},
        {"Cisco HDLC", 104, frames::concat({frames::from_hex("0f00 0800"), frames::ipv4({}, frames::udp({}, ten))}),
         ip_layout{4, 4, 42, false, 24, 18}},
        {"ARP", 1, frames::ethernet({.type = 0x0806}, bytes(28)), std::nullopt},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        auto found = properties::locate_ip(r.link_type, r.frame);
        ASSERT_EQ(found.has_value(), r.expected.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->version, r.expected->version);
        EXPECT_EQ(found->ip_at, r.expected->ip_at);
        EXPECT_EQ(found->ip_end, r.expected->ip_end);
        EXPECT_EQ(found->fragment, r.expected->fragment);
        EXPECT_EQ(found->udp_at, r.expected->udp_at);
        EXPECT_EQ(found->udp_length, r.expected->udp_length);
    }
}

// Each variant's lengths and checksums say what the variant claims, so the
// dissectors see a datagram sent so and not a damaged one.
TEST(frame_variants, lengths_and_checksums_agree)
{
    for (const bytes& frame : {udp_v4(), udp_v6(), frames::concat({udp_v4(), bytes(6)})}) {
        const ip_layout ip = *properties::locate_ip(1, frame);
        const bool v6 = ip.version == 6;
        const size_t ip_length_at = ip.ip_at + (v6 ? 4 : 2);
        std::vector<variant> all = properties::datagram_cuts(frame, ip);
        const std::vector<variant> grown = properties::grown(ip);
        all.insert(all.end(), grown.begin(), grown.end());
        // The frame cut at every byte of the 18-byte IP payload and whole, the
        // IP length kept past it; every length of the 10-byte message, then
        // UDP lengths 8 to 17; four trailers after the IP datagram and four
        // after the UDP one.
        EXPECT_EQ(all.size(), 19u + 10u + 10u + 8u);
        for (const variant& v : all) {
            SCOPED_TRACE(properties::describe(v) + (v6 ? " over IPv6" : " over IPv4"));
            const bytes f = properties::make_variant(frame, ip, v);
            size_t added = 0;
            switch (v.kind) {
            case variant_kind::cut_with_datagram:
                ASSERT_EQ(f.size(), v.at);
                EXPECT_EQ(load16(f, ip.udp_at + 4), v.at - ip.udp_at);
                EXPECT_EQ(ip.ip_at + load16(f, ip_length_at) + (v6 ? 40 : 0), v.at);
                break;
            case variant_kind::udp_length_cut:
                ASSERT_EQ(f.size(), frame.size());
                EXPECT_EQ(load16(f, ip.udp_at + 4), v.value);
                EXPECT_EQ(load16(f, ip_length_at), load16(frame, ip_length_at));
                break;
            case variant_kind::ip_length_past_frame:
                // Captured whole, the link layer's trailer gone with the cut.
                ASSERT_EQ(f.size(), v.at);
                EXPECT_EQ(load16(f, ip_length_at), v.value);
                EXPECT_GT(ip.ip_at + v.value + (v6 ? 40 : 0), f.size());
                if (!v6) {
                    EXPECT_EQ(frames::checksum(bytes(f.begin() + ip.ip_at, f.begin() + ip.ip_at + 20)), 0);
                }
                continue;
            case variant_kind::udp_trailer:
            case variant_kind::ip_trailer:
                added = properties::trailers()[v.value].size();
                ASSERT_EQ(f.size(), frame.size() + added);
                EXPECT_TRUE(std::equal(f.begin() + ip.ip_end, f.begin() + ip.ip_end + added,
                                       properties::trailers()[v.value].begin()));
                EXPECT_EQ(load16(f, ip.udp_at + 4), ip.udp_length);
                EXPECT_EQ(load16(f, ip_length_at),
                          load16(frame, ip_length_at) + (v.kind == variant_kind::udp_trailer ? added : 0));
                break;
            default:
                FAIL();
            }
            if (!v6) {
                EXPECT_EQ(frames::checksum(bytes(f.begin() + ip.ip_at, f.begin() + ip.ip_at + 20)), 0);
            }
            EXPECT_TRUE(udp_checksum_holds(f, ip.ip_at, ip.udp_at));
        }
    }
}

// A partial carrier holds the message's first bytes, as a first fragment or
// a segment sent so: only its own header's fields tell it from the whole.
TEST(frame_variants, partial_carriers)
{
    // An IPv4 first fragment: more fragments, offset 0, the UDP header as it
    // was; a wrong header checksum would stay wrong, a right one is right.
    const bytes v4 = udp_v4({}, {.flags_offset = 0x4000});
    const ip_layout ip4 = *properties::locate_ip(1, v4);
    const std::vector<variant> v4_variants = properties::partial_carriers(v4, ip4, 64, 64);
    // None to nine of the message's ten bytes, then a fragment ending before
    // the UDP header: a fragment holds a multiple of 8 bytes of its payload.
    ASSERT_EQ(v4_variants.size(), 10u + 1);
    const variant fragment = v4_variants[4];
    EXPECT_EQ(fragment.kind, variant_kind::ipv4_first_fragment);
    EXPECT_EQ(fragment.value, 4u);
    ASSERT_EQ(fragment.at, 14u + 20 + 8 + 4);
    bytes f = properties::make_variant(v4, ip4, fragment);
    ASSERT_EQ(f.size(), fragment.at);
    EXPECT_EQ(load16(f, 14 + 6), 0x2000);
    EXPECT_EQ(load16(f, 14 + 2), 20u + 8 + 4);
    EXPECT_EQ(frames::checksum(bytes(f.begin() + 14, f.begin() + 34)), 0);
    EXPECT_TRUE(std::equal(f.begin() + 34, f.end(), v4.begin() + 34));
    EXPECT_EQ(v4_variants[10].kind, variant_kind::ipv4_payload_fragment);
    EXPECT_EQ(v4_variants[10].at, 34u);
    EXPECT_EQ(v4_variants.back().value, 0u);

    // Any other protocol: its payload from the IP header's end on.
    const bytes ospf = frames::ethernet({}, frames::ipv4({.protocol = 89}, ten));
    const ip_layout ip_ospf = *properties::locate_ip(1, ospf);
    const std::vector<variant> ospf_variants = properties::partial_carriers(ospf, ip_ospf, 64, 64);
    ASSERT_EQ(ospf_variants.size(), 2u);
    EXPECT_EQ(ospf_variants[1].kind, variant_kind::ipv4_payload_fragment);
    f = properties::make_variant(ospf, ip_ospf, ospf_variants[1]);
    ASSERT_EQ(f.size(), 34u + 8);
    EXPECT_EQ(load16(f, 14 + 6), 0x2000);
    EXPECT_EQ(load16(f, 14 + 2), 20u + 8);
    EXPECT_EQ(frames::checksum(bytes(f.begin() + 14, f.begin() + 34)), 0);

    // An IPv6 first fragment: the Fragment header after the Hop-by-Hop
    // header, which every fragment repeats.
    const bytes v6 = udp_v6(frames::from_hex("1100010400000000"));
    const ip_layout ip6 = *properties::locate_ip(1, v6);
    const std::vector<variant> v6_variants = properties::partial_carriers(v6, ip6, 64, 64);
    ASSERT_EQ(v6_variants.size(), 10u + 1);
    EXPECT_EQ(v6_variants[0].kind, variant_kind::ipv6_first_fragment);
    f = properties::make_variant(v6, ip6, v6_variants[4]);
    ASSERT_EQ(f.size(), v6_variants[4].at + 8);
    EXPECT_EQ(f[14 + 6], 0); // the Hop-by-Hop header first still
    EXPECT_EQ(f[54], 44);
    EXPECT_EQ(bytes(f.begin() + 62, f.begin() + 66), frames::from_hex("11 00 0001"));
    EXPECT_EQ(load16(f, 14 + 4), 8u + 8 + 8 + 4);
    EXPECT_TRUE(std::equal(f.begin() + 70, f.end(), v6.begin() + 62));
    // The payload's fragments start after the Hop-by-Hop header, and a
    // Destination Options header after it is the payload's.
    EXPECT_EQ(v6_variants[10].kind, variant_kind::ipv6_payload_fragment);
    EXPECT_EQ(v6_variants[10].at, 14u + 40 + 8);
    const bytes v6_options = udp_v6(frames::from_hex("3c00010400000000 1100010400000000"));
    const ip_layout ip6_options = *properties::locate_ip(1, v6_options);
    const std::vector<variant> options_variants = properties::partial_carriers(v6_options, ip6_options, 64, 64);
    ASSERT_EQ(options_variants.size(), 10u + 2);
    f = properties::make_variant(v6_options, ip6_options, options_variants[10 + 1]);
    EXPECT_EQ(f[54], 44);
    EXPECT_EQ(bytes(f.begin() + 62, f.begin() + 66), frames::from_hex("3c 00 0001"));
    EXPECT_EQ(load16(f, 14 + 4), 8u + 8 + 8);
    EXPECT_TRUE(std::equal(f.begin() + 70, f.end(), v6_options.begin() + 62));

    // A TCP segment that ends inside its message: a first fragment, and a
    // segment sent so, its checksum over what it holds; none holds no byte.
    const bytes tcp = frames::ethernet({}, frames::ipv4({.protocol = 6}, frames::tcp({}, ten)));
    const ip_layout ip_tcp = *properties::locate_ip(1, tcp);
    const std::vector<variant> tcp_variants = properties::partial_carriers(tcp, ip_tcp, 64, 64);
    ASSERT_EQ(tcp_variants.size(), 2u * 9 + 3);
    EXPECT_EQ(tcp_variants[0].value, 1u);
    const variant segment = tcp_variants[7];
    EXPECT_EQ(segment.kind, variant_kind::segment_end);
    EXPECT_EQ(segment.value, 4u);
    f = properties::make_variant(tcp, ip_tcp, segment);
    ASSERT_EQ(f.size(), 14u + 20 + 20 + 4);
    EXPECT_EQ(load16(f, 14 + 2), 20u + 20 + 4);
    EXPECT_EQ(load16(f, 14 + 6), 0);
    EXPECT_EQ(frames::checksum(bytes(f.begin() + 14, f.begin() + 34)), 0);
    EXPECT_TRUE(std::equal(f.begin() + 34, f.begin() + 50, tcp.begin() + 34));
    EXPECT_TRUE(checksum_holds(f, 14, 6, 34, 20 + 4));

    // A fragment that ends in a header with options holds none of the data.
    const bytes tcp_options = frames::ethernet(
        {}, frames::ipv4({.protocol = 6}, frames::tcp({.options = frames::from_hex("01010101")}, ten)));
    EXPECT_EQ(properties::partial_carriers(tcp_options, *properties::locate_ip(1, tcp_options), 64, 64).size(),
              2u * 9 + 3);

    // Sampled past the first lengths.
    EXPECT_EQ(properties::partial_carriers(v4, ip4, 4, 2).size(), 4u + 2 + 1);
}

// An SCTP DATA chunk's message in a chunk holding its first bytes: B kept,
// E cleared, the chunk's length and the datagram's ending with it and the
// padding after; the chunk whole again in the record whose lengths end there.
TEST(frame_variants, sctp_data_piece)
{
    const bytes chunk = frames::concat({frames::from_hex("0003 001a 00000001 00020003 00000003"), ten, {0, 0}});
    const bytes sctp = frames::ethernet(
        {}, frames::ipv4({.protocol = 132}, frames::concat({frames::from_hex("03e8 07d0 00000000 00000000"), chunk})));
    const ip_layout ip = *properties::locate_ip(1, sctp);
    std::vector<variant> pieces = properties::partial_carriers(sctp, ip, 64, 64);
    std::erase_if(pieces, [](const variant& v) { return v.kind != variant_kind::sctp_data_piece; });
    // One to nine of the ten bytes: a chunk with none is too short.
    ASSERT_EQ(pieces.size(), 9u);
    const variant piece = pieces[4];
    EXPECT_EQ(piece.value, 5u);
    ASSERT_EQ(piece.at, 34u + 12 + 16 + 5);
    const bytes f = properties::make_variant(sctp, ip, piece);
    ASSERT_EQ(f.size(), 34u + 12 + 24);
    EXPECT_EQ(f[46 + 1], 0x02);
    EXPECT_EQ(load16(f, 46 + 2), 16u + 5);
    EXPECT_EQ(load16(f, 14 + 2), 20u + 12 + 24);
    EXPECT_TRUE(std::equal(f.begin() + 62, f.begin() + 67, sctp.begin() + 62));
    const bytes whole = properties::lengths_ending_at_cut(sctp, ip, piece);
    EXPECT_EQ(whole[46 + 1], 0x03);
    EXPECT_EQ(bytes(whole.begin() + 48, whole.end()), bytes(f.begin() + 48, f.end()));

    // Only a chunk that ends the packet and holds its whole message.
    bytes first_piece = sctp;
    first_piece[46 + 1] = 0x02;
    EXPECT_FALSE(properties::sctp_message(first_piece, ip));
    const bytes two = frames::ethernet(
        {}, frames::ipv4({.protocol = 132}, frames::concat({frames::from_hex("03e8 07d0 00000000 00000000"), chunk,
                                                            frames::from_hex("0b000004")})));
    EXPECT_FALSE(properties::sctp_message(two, *properties::locate_ip(1, two)));
}

// The record whole whose lengths end where a partial carrier ends: each IP
// length down to a tunnelled datagram's and its UDP length, with checksums
// that agree; an ICMP checksum that was wrong stays as it was.
TEST(frame_variants, lengths_ending_at_cut)
{
    const bytes tunnel = frames::ethernet({}, frames::ipv4({.protocol = 4}, frames::ipv4({}, frames::udp({}, ten))));
    const ip_layout ip = *properties::locate_ip(1, tunnel);
    const variant eighth{variant_kind::ipv4_payload_fragment, 34 + 32, 32};
    const bytes f = properties::lengths_ending_at_cut(tunnel, ip, eighth);
    ASSERT_EQ(f.size(), 34u + 32);
    EXPECT_EQ(load16(f, 14 + 2), 20u + 32);
    EXPECT_EQ(load16(f, 34 + 2), 32u);
    EXPECT_EQ(load16(f, 54 + 4), 12u);
    EXPECT_EQ(frames::checksum(bytes(f.begin() + 14, f.begin() + 34)), 0);
    EXPECT_EQ(frames::checksum(bytes(f.begin() + 34, f.begin() + 54)), 0);
    EXPECT_TRUE(udp_checksum_holds(f, 34, 54));

    const bytes quote = frames::ipv4({.protocol = 6, .total_length = 1500}, frames::tcp({}, ten));
    for (const std::optional<uint16_t> checksum : {std::optional<uint16_t>{}, std::optional<uint16_t>{0x1234}}) {
        const bytes error = frames::ethernet(
            {}, frames::ipv4({.protocol = 1, .transport_checksum = checksum}, frames::icmp(3, 4, 0, quote)));
        const ip_layout icmp = *properties::locate_ip(1, error);
        const bytes g =
            properties::lengths_ending_at_cut(error, icmp, {variant_kind::ipv4_payload_fragment, 34 + 16, 16});
        ASSERT_EQ(g.size(), 34u + 16);
        if (checksum)
            EXPECT_EQ(load16(g, 34 + 2), *checksum);
        else
            EXPECT_EQ(frames::checksum(bytes(g.begin() + 34, g.end())), 0);
    }
}

// A first fragment's payload against a datagram as long as it can be: its
// bytes kept, zeros after them, a link trailer after those.
TEST(frame_variants, longest_datagram)
{
    bytes v4 = frames::ethernet({}, frames::ipv4({.protocol = 88}, ten));
    v4.push_back(0xee);
    properties::ip_layout ip4 = *properties::locate_ip(1, v4);
    const bytes long4 = properties::longest_datagram(v4, ip4);
    ASSERT_EQ(long4.size(), 14u + 0xffff + 1);
    EXPECT_EQ(ip4.ip_end, 14u + 0xffff);
    EXPECT_EQ(load16(long4, 14 + 2), 0xffffu);
    EXPECT_EQ(frames::checksum(bytes(long4.begin() + 14, long4.begin() + 34)), 0);
    EXPECT_EQ(bytes(long4.begin() + 34, long4.begin() + 44), ten);
    EXPECT_EQ(long4[44], 0);
    EXPECT_EQ(long4.back(), 0xee);

    const bytes v6 = udp_v6();
    properties::ip_layout ip6 = *properties::locate_ip(1, v6);
    const bytes long6 = properties::longest_datagram(v6, ip6);
    ASSERT_EQ(long6.size(), 14u + 40 + 0xffff);
    EXPECT_EQ(load16(long6, 14 + 4), 0xffffu);
    EXPECT_TRUE(std::equal(v6.begin() + 54, v6.end(), long6.begin() + 54));
}

// What a carrier prints of itself goes; what its message prints stays.
TEST(frame_variants, without_carrier)
{
    const properties::carrier_endpoints v4{"10.0.0.1", "10.0.0.2", 49152, 3784};
    const properties::carrier_endpoints v6{"::1", "::2", 49152, 3784};
    struct row {
        const char* what;
        std::string text;
        properties::carrier_endpoints endpoints;
        bool tcp;
        std::string expected;
    };
    const std::vector<row> rows = {
        {"an IPv4 header and the ports",
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto UDP (17), length 36)\n    10.0.0.1.49152 > "
         "10.0.0.2.3784: [no cksum]  [|bfd]",
         v4, false, " [|bfd]"},
        {"an IPv6 Fragment header, the ports apart", "IP6 ::1 > ::2: frag (0|16) 49152 > 3784:  (invalid)", v6, false,
         " (invalid)"},
        {"a Routing header, the ports apart",
         "IP6 a::600 > ::191.0.3784: RT6 (len=0) 1 > 3784: x",
         {"a::600", "::191.0.3784", 1, 3784},
         false,
         "x"},
        // The address's last numbers read as ports: ::14.0.0.0 is no port 0.
        {"IPv4-compatible addresses and a Fragment header",
         "IP6 ::255.255.255.0 > ::14.0.0.0: frag (0x5e1f8a3c:0|35) 0 > 0: x",
         {"::255.255.255.0", "::14.0.0.0", 0, 0},
         false,
         "x"},
        {"IPv4-compatible addresses and their ports",
         "IP6 ::255.255.255.0.0 > ::14.0.0.0.0: x",
         {"::255.255.255.0", "::14.0.0.0", 0, 0},
         false,
         "x"},
        {"another address that ends alike is not the carrier's", "IP 110.0.0.1.49152 > 10.0.0.2.3784: x", v4, false,
         "IP 110.0.0.1.49152 > 10.0.0.2.3784: x"},
        {"a longer port is not the port", "IP 10.0.0.1.49152 > 10.0.0.2.13784: x", v4, false,
         "IP 10.0.0.1.49152 > 10.0.0.2.13784: x"},
        {"TCP's checksum, sequence numbers and length",
         "IP 10.0.0.1.49152 > 10.0.0.2.3784: Flags [P.], cksum 0x0000 (incorrect -> 0xf128), seq 1000:1004, ack "
         "2000, win 65535, length 4 LDP, pdu-length: 30",
         v4, true, "Flags [P.], seq #, ack 2000, win 65535, length # LDP, pdu-length: 30"},
        {"a text protocol's length, which is the segment's",
         "IP 10.0.0.1.49152 > 10.0.0.2.3784: Flags [P.], seq 1:5, ack 1, win 65535, length 4: HTTP, length: 4 "
         "[|http]",
         v4, true, "Flags [P.], seq #, ack 1, win 65535, length # HTTP, length: # [|http]"},
        {"a checksum's digits go whole", "IP 10.0.0.1.49152 > 10.0.0.2.3784: bad cksum fffb!", v4, false,
         "bad cksum #!"},
        {"no port: only checksums", "ARP, cksum 0x12", v4, false, "ARP, cksum #"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(properties::without_carrier(r.text, r.endpoints, r.tcp), r.expected);
    }
    // The endpoints come from the bytes: IPv6 addresses as -n prints them.
    const bytes frame = udp_v6();
    const properties::carrier_endpoints e = properties::endpoints_of(frame, *properties::locate_ip(1, frame));
    EXPECT_EQ(e.source + " " + e.destination + " " + std::to_string(e.source_port) + " " +
                  std::to_string(e.destination_port),
              "2001:db8::1 2001:db8::2 1024 53");
}

// The same for an IP payload: the IP header's addresses mark the end.
TEST(frame_variants, without_ip_carrier)
{
    struct row {
        const char* what;
        std::string text;
        size_t payload_length;
        std::string expected;
    };
    const std::vector<row> rows = {
        {"an IPv4 header at -v, and the payload's length",
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto OSPF (89), length 51)\n    10.0.0.1 > 10.0.0.2: "
         "OSPFv2, Hello, length 31 [len 48]\n\tRouter-ID 0.0.0.1 [|ospf2]",
         31, "OSPFv2, Hello, length # [len 48]\n\tRouter-ID 0.0.0.1 [|ospf2]"},
        {"an IPv6 Fragment header after the headers every fragment repeats",
         "IP6 ::1 > ::2: HBH frag (0|12) DSTOPT  [|dstopt]", 12, "HBH DSTOPT  [|dstopt]"},
        {"the ports a transport prints alone after it", "IP6 ::1 > ::2: frag (0|6) 5000 > 5000: sctp [|sctp]", 6,
         "sctp [|sctp]"},
        {"a transport's own addresses", "IP6 ::1.5000 > ::2.5000: sctp [|sctp]", 6, "sctp [|sctp]"},
        {"a transport's own addresses after the headers every fragment repeats",
         "IP6 ::1 > ::2: RT6 (len=0) frag (0|8) ::1.5000 > ::2.5000: sctp [|sctp]", 8,
         "RT6 (len=0) ::1.5000 > ::2.5000: sctp [|sctp]"},
        // A transport cut before its ports prints no addresses, which a first
        // IPv6 fragment's header prints all the same.
        {"no addresses: a first IPv6 fragment's header", "IP6 ::1 > ::2: frag (0|0)  [|dccp]", 0, " [|dccp]"},
        {"no addresses: an IPv6 header's fields, and the time before it",
         "00:00:00.000000 IP6 (hlim 1, next-header DCCP (33) payload length: 12)  [|dccp]", 12, " [|dccp]"},
        {"no addresses: an IPv6 header alone", "00:00:00.000000 IP6  [|dccp]", 12, " [|dccp]"},
        {"no addresses: an IPv4 header at -v",
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto SCTP (132), length 20)\n     [|sctp]", 0,
         "\n     [|sctp]"},
        {"a transport's own addresses after the IP header's", "IP6 ::1 > ::2: ::1.5000 > ::2.5000: PGM, length 0", 16,
         "PGM, length #"},
        {"the ports behind the headers every fragment repeats",
         "IP6 ::1 > ::2: RT6 (len=0, type=0 [Deprecated], segleft=0) frag (0|16) 5000 > 5000: PGM, length 0", 24,
         "RT6 (len=0, type=0 [Deprecated], segleft=0) 5000 > 5000: PGM, length #"},
        {"an unknown protocol's length", "IP 10.0.0.1 > 10.0.0.2:  ip-proto-253 4", 4, " ip-proto-253 #"},
        {"a tunnelled datagram's number that only equals the length",
         "IP 10.0.0.1 > 10.0.0.2: GREv0, length 56: IP 10.0.0.3 > 10.0.0.4:  ip-proto-0 32", 32,
         "GREv0, length #: IP 10.0.0.3 > 10.0.0.4:  ip-proto-0 32"},
        {"a port that only equals the length", "IP6 ::1 > ::3: ICMP6, destination unreachable, ::2 udp port 53", 53,
         "ICMP6, destination unreachable, ::2 udp port 53"},
        {"the first length only, whatever its value (less a trailer)",
         "IP 10.0.0.1 > 10.0.0.2: X, length 140 [length 14], length 3\n\tIP (length 14)", 14,
         "X, length # [length 14], length 3\n\tIP (length 14)"},
        {"not a bad-length text", "IP 10.0.0.1 > 10.0.0.2: RT6 [length 1] (invalid)", 1, "RT6 [length 1] (invalid)"},
        {"a header on lines of its own: the first length on a later line",
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto EIGRP (88), length 40)\n    10.0.0.1 > 10.0.0.2: "
         "\n\tEIGRP v2, opcode: Hello (5)\n\tAS: 100, length: 0 [|eigrp]\n\t  TLV, length: 12",
         20, "\n\tEIGRP v2, opcode: Hello (5)\n\tAS: 100, length: # [|eigrp]\n\t  TLV, length: 12"},
        {"the payload's length in brackets, not a number before an address",
         "IP 10.0.0.1 > 10.0.0.2: X, length 4 [24] [24]2001:db8::1 [24]\n\t[24]", 24,
         "X, length # [#] [24]2001:db8::1 [24]\n\t[24]"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(properties::without_ip_carrier(r.text, r.payload_length), r.expected);
    }
}

// A carrier that ends exactly between items stops quietly; its twin goes on
// to the next item and meets the capture's end. One that ends inside an
// item, even one whose printer needs no more of it, has begun it.
TEST(frame_variants, stops_where_twin_goes_on)
{
    struct row {
        const char* what;
        std::string partial, twin, shorter;
        bool expected;
    };
    const std::vector<row> rows = {
        {"the twin's one more marker, an item completed at this byte", "x y\n", "x y [|ldp]\n", "x [|ldp]\n", true},
        {"the bracket the walk closes, which the cut twin never does", "[telnet WILL ECHO]\n",
         "[telnet WILL ECHO [|telnet]\n", "[telnet WILL [|telnet]\n", true},
        {"a marker on a line of its own", "GET / HTTP/1.1\n", "GET / HTTP/1.1\n\t [|http]\n", "GET / HTTP/1.1 [|http]",
         true},
        {"an item that prints only once whole: the shorter carrier shows less", "x y\n", "x y [|http]\n", "x\n", true},
        {"a dump of the rest, a byte an item: the shorter carrier's shows one byte less, its columns padded",
         "x\n\t0x0000:  0001 0203                                ....\n",
         "x\n\t0x0000:  0001 0203                                .... [|calm_fast]\n",
         "x\n\t0x0000:  0001 02                                  ...\n", true},
        {"a dump whose shorter carrier shows other bytes",
         "x\n\t0x0000:  0001 0203                                ....\n",
         "x\n\t0x0000:  0001 0203                                .... [|calm_fast]\n",
         "x\n\t0x0000:  0001 05                                  ...\n", false},
        {"inside an item whose printer needs no more of it", "x SA\n", "x SA [|msdp]\n", "x SA\n", false},
        {"a message's first bytes, a part of its header", "BGP\n", "BGP [|bgp]\n", "BGP\n", false},
        {"no item ends here", "x\n", "x [|ldp]\n", "x\n", false},
        {"more than a marker", "x\n", "x y [|ldp]\n", "[|ldp]", false},
        {"a marker in place of other text", "x (invalid)\n", "x [|ldp]\n", "[|ldp]", false},
        {"two markers", "x\n", "x [|a] [|b]\n", "[|a]", false},
    };
    const bytes frame = udp_v4({}, {.flags_offset = 0x4000});
    const ip_layout ip = *properties::locate_ip(1, frame);
    const variant v = properties::partial_carriers(frame, ip, 64, 64)[4];
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto print = [&](const variant& w) {
            EXPECT_LT(w.at, v.at);
            return r.shorter;
        };
        EXPECT_EQ(properties::stops_where_twin_goes_on(r.partial, r.twin, frame, v, print), r.expected);
    }
}

// A first fragment of 4 of the message's 10 bytes lacks 6 of them.
TEST(frame_variants, what_a_partial_carrier_cannot_know)
{
    const bytes frame = udp_v4({}, {.flags_offset = 0x4000});
    const ip_layout ip = *properties::locate_ip(1, frame);
    const variant v = properties::partial_carriers(frame, ip, 64, 64)[4];
    struct lengths_row {
        const char* partial;
        const char* twin;
        bool expected;
    };
    for (const lengths_row& r : std::vector<lengths_row>{
             {"x length 4, rest 3", "x length 10, rest 9", true},
             {"x length 4", "x length 9", false},
             {"x length 4", "x length 4", false},
             {"x length 4 (invalid)", "x length 10 [|x]", false},
             {"x length 4", "x length 10 y", false},
         }) {
        SCOPED_TRACE(std::string(r.partial) + " | " + r.twin);
        EXPECT_EQ(properties::only_lengths_differ(r.partial, r.twin, frame, ip, v), r.expected);
    }
    struct skips_row {
        const char* what;
        const char* partial;
        const char* twin;
        const char* whole;
        bool expected;
    };
    for (const skips_row& r : std::vector<skips_row>{
             {"the twin lacks only bytes that print nothing", "x y [|pim]\n", "x y\n", "x y\n", true},
             {"the next item labelled", "x y (group1:  [|pim]\n", "x y\n", "x y\n", true},
             {"a checksum the twin cannot verify", "cksum 1 (unverified) x [|p]\n", "cksum 1 (unverified) x\n",
              "cksum 1 (correct) x\n", true},
             {"a UDP checksum's verdict the twin cannot give", "x: UDP, length 1 [|udp]\n", "x: UDP, length 1\n",
              "x: [bad udp cksum # -> #!] UDP, length 1\n", true},
             {"the whole prints more", "x y [|pim]\n", "x y\n", "x y z\n", false},
             {"a malformed text", "x y (invalid) [|pim]\n", "x y\n", "x y\n", false},
             {"two markers", "x y [|a] [|b]\n", "x y\n", "x y\n", false},
             {"the marker where the twin closes a bracket", "x (y [|p], length 4\n", "x (y), length 4\n",
              "x (y), length 4\n", true},
             {"the marker in place of other text", "x (y [|p] length 4\n", "x (y), length 4\n", "x (y), length 4\n",
              false},
         }) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(properties::marks_what_twin_skips(r.partial, r.twin, r.whole), r.expected);
    }
    // The other way: the twin marks bytes that print nothing.
    for (const skips_row& r : std::vector<skips_row>{
             {"all the whole prints", "x y\n", "x y [|icmp]\n", "x y\n", true},
             {"but a checksum's verdict", "x: y\n", "x: y [|icmp]\n", "x: [udp sum ok] y\n", true},
             {"less than the whole", "x\n", "x [|icmp]\n", "x y\n", false},
             {"the twin adds more than a marker", "x y\n", "x y z [|icmp]\n", "x y\n", false},
         }) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(properties::prints_what_whole_prints(r.partial, r.twin, r.whole), r.expected);
    }
}

// A packet's own length beside its datagram's, which a first fragment that
// ends inside the packet cannot show.
TEST(frame_variants, notes_own_length)
{
    struct row {
        const char* text;
        bool expected;
    };
    for (const row& r : std::vector<row>{
             {"IP 10.0.0.1 > 10.0.0.2: OSPFv2, Hello, length 44 [len 156]\n\tRouter-ID 0.0.0.1", true},
             {"IP6 ::1 > ::2: OSPFv3, Hello, length 36 [len 40]", true},
             {"IP 10.0.0.1 > 10.0.0.2: OSPFv2, Hello, length 44\n\tRouter-ID 0.0.0.1", false},
             {"IP 10.0.0.1.639 > 10.0.0.2.5000: Flags [P.], length 23: msdp: SA [len 20]", false},
             {"OSPFv2, Hello, length 44\n\t  Options [len 4]", false},
         }) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(properties::notes_own_length(r.text), r.expected);
    }
}

// A message whose form its datagram's length decides, which a first fragment
// does not know.
TEST(frame_variants, refused_by_datagram_length)
{
    struct row {
        const char* text;
        bool expected;
    };
    for (const row& r : std::vector<row>{
             {"IP 10.0.0.1 > 10.0.0.2: OSPFv2, Hello, length 44 [len 156]", true},
             {"IP6 ::1 > ff02::1: ICMP6, multicast listener query unknown-version (len 26) , length 26", true},
             {"IP 192.0.2.1 > 192.0.2.2: igmp query v1 [len 10]", true},
             {"IP 192.0.2.1 > 192.0.2.2: igmp query v2 [max resp time 20] [gaddr 224.0.0.5] [len 9]", true},
             {"IP 192.0.2.1 > 192.0.2.2: igmp query v3 [invalid len 14]", false},
             {"IP 192.0.2.1 > 192.0.2.2: igmp query v1\n[len 10]", false},
             {"IP 192.0.2.1 > 192.0.2.2: igmp v1 report 224.1.2.3 [len 12]", false},
             {"IP 192.0.2.1 > 192.0.2.2: igmp dvmrp [len 4]", false},
         }) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(properties::refused_by_datagram_length(r.text), r.expected);
    }
}

TEST(frame_variants, printed_marks)
{
    const bytes plain = frames::from_hex("4500");
    const bytes with_pair = frames::text("x[|y");
    struct row {
        const char* what;
        std::string text;
        const bytes& packet;
        size_t printings;
        size_t expected;
    };
    const std::vector<row> rows = {
        {"a marker", "IP 192.0.2.1 > 192.0.2.2:  [|udp]", plain, 1, 1},
        {"two", "a [|x] b [|y]", plain, 1, 2},
        {"none", "IP 192.0.2.1 > 192.0.2.2: UDP, length 4", plain, 1, 0},
        {"the ASCII column of a dump", "\n\t0x0010:  c000 5b7c 0000  ..[|..", plain, 1, 0},
        {"a dump line with a label", "\n    Data: 0x0000:  785b 7c79  x[|y", plain, 1, 0},
        {"a marker after a dump line's ASCII column", "\n    Data: 0x0000:  785b 7c79  x[|y [|z]", plain, 1, 1},
        {"a marker after a short dump line", "\n\t0x0070:  11                                       . [|z]", plain, 1,
         1},
        {"a marker after a dump line", "\n\t0x0010:  5b7c  [|\n [|nfs]", plain, 1, 1},
        {"a number like a dump line's head", "ESP(SPI 0x00020a00: [|esp]", plain, 1, 1},
        {"the packet's own bytes as text", "GET x[|y [|http]", with_pair, 1, 1},
        {"the same bytes in an ASCII dump too", "GET x[|y\nx[|y [|http]", with_pair, 2, 1},
        {"an escape byte and a bar as text", "length 3 [RST+ J6^[|M-f]", plain, 1, 0},
        {"one with its top bit set", "length 3 [RST+ M-^[|]", plain, 1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(properties::printed_marks(r.text, r.packet.data(), r.packet.size(), r.printings), r.expected);
    }
}

// A capture may hold a header whose checksum is wrong: the variants keep it as
// wrong, so that only the lengths differ in what is printed.
TEST(frame_variants, a_wrong_header_checksum_stays_wrong)
{
    bytes frame = udp_v4();
    frame[14 + 10] ^= 0x01;
    const ip_layout ip = *properties::locate_ip(1, frame);
    const uint16_t wrong_by = frames::checksum(bytes(frame.begin() + 14, frame.begin() + 34));
    ASSERT_NE(wrong_by, 0);
    for (const variant& v : {variant{variant_kind::udp_trailer, 0, 2}, variant{variant_kind::cut_with_datagram, 45}}) {
        SCOPED_TRACE(properties::describe(v));
        const bytes f = properties::make_variant(frame, ip, v);
        EXPECT_NE(load16(f, 14 + 2), load16(frame, 14 + 2));
        EXPECT_EQ(frames::checksum(bytes(f.begin() + 14, f.begin() + 34)), wrong_by);
    }
}

// Records of a capture come back as whole frames of its link type, in either
// byte order and time stamp unit, named by their number in the file; a file
// whose end is cut gives the records before the cut.
TEST(frame_variants, read_capture_file)
{
    const bytes first = udp_v4(), second = udp_v6();
    const std::vector<frames::record> records = {
        {first}, {second, 0, 0, 200}, {bytes{}}, {first}, {frames::from_hex("0102")}};
    auto keep_all_but_short = [](const properties::seed& s, void*) { return s.frame.size() > 2; };
    struct row {
        const char* what;
        frames::pcap_file_fields fields;
        size_t cut; // bytes taken off the file's end
        bool cut_short;
        int link_type;
    };
    const std::vector<row> rows = {
        {"native order", {.link_type = 113}, 0, false, 113},
        {"swapped, in nanoseconds", {.link_type = 113, .nanoseconds = true, .swapped = true}, 0, false, 113},
        {"raw IP as files number it", {.link_type = 101}, 0, false, 12},
        {"the last record cut", {.link_type = 113}, 1, true, 113},
        {"the last record's header cut", {.link_type = 113}, 2 + 15, true, 113},
    };
    const std::string path = ::testing::TempDir() + "frame_variants_read.pcap";
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        bytes file = frames::pcap_file(records, r.fields);
        file.resize(file.size() - r.cut);
        frames::write_file(path, file);
        ASSERT_TRUE(properties::is_capture_file(path));
        std::vector<properties::seed> seeds;
        std::string error;
        ASSERT_TRUE(properties::read_capture_file(path, keep_all_but_short, nullptr, &seeds, &error)) << error;
        EXPECT_EQ(error.empty(), !r.cut_short) << error;
        // The empty record is left out, and the short one by the caller; the
        // repeated frame is the caller's to drop.
        ASSERT_EQ(seeds.size(), 3u);
        EXPECT_EQ(seeds[0].test, "frame_variants_read.pcap#1");
        EXPECT_EQ(seeds[1].test, "frame_variants_read.pcap#2");
        EXPECT_EQ(seeds[2].test, "frame_variants_read.pcap#4");
        for (const properties::seed& s : seeds) {
            EXPECT_EQ(s.link_type, r.link_type);
            EXPECT_EQ(s.payload_at, 0u);
            EXPECT_TRUE(s.vary);
        }
        EXPECT_EQ(seeds[0].frame, first);
        // Its captured bytes, whatever its length on the wire.
        EXPECT_EQ(seeds[1].frame, second);
        EXPECT_EQ(seeds[2].frame, first);
    }
    // A capture of no records has none to give; a file of no capture format
    // is none.
    frames::write_file(path, frames::pcap_file({}, {}));
    std::vector<properties::seed> none;
    std::string error;
    EXPECT_TRUE(properties::read_capture_file(path, keep_all_but_short, nullptr, &none, &error));
    EXPECT_TRUE(none.empty() && error.empty()) << error;
    frames::write_file(path, frames::from_hex("0a0d0d0a"));
    EXPECT_FALSE(properties::is_capture_file(path));
    std::remove(path.c_str());
}

namespace
{

std::string hex_of(const bytes& b)
{
    std::string out;
    char two[3];
    for (uint8_t c : b) {
        snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

bool discard_text(void*, const char*, size_t)
{
    return true;
}

__attribute__((noreturn)) void fatal(dissect_context*, int, const char*, ...)
{
    std::abort();
}

void no_warning(dissect_context*, const char*, ...) {}

// What dissect_properties gives read_frame_log, without the test runner,
// whose frames would go into the frame log.
dissect_context& context()
{
    static dissect_context ctx = [] {
        dissect_context c{};
        set_output_callbacks(&c);
        set_output_sink(&c, discard_text, nullptr);
        c.error = fatal;
        c.warning = no_warning;
        c.program_name = "trawl";
        c.options.no_name_lookup = 1;
        c.snapshot_length = static_cast<int32_t>(maximum_snapshot_length);
        return c;
    }();
    return ctx;
}

std::string name_left(int link_type, const bytes& frame, int verbose, int packet_type)
{
    dissect_context& ctx = context();
    pcap_packet_header header{};
    header.captured_length = header.original_length = static_cast<uint32_t>(frame.size());
    ctx.options.verbose = verbose;
    ctx.packet_type = packet_type;
    ctx.link_print = get_link_printer(link_type);
    dissect_packet(&ctx, &header, frame.data(), 1);
    flush_output(&ctx);
    ctx.packet_type = 0;
    return ctx.protocol_name;
}

std::string name_printed(void (*print)(dissect_context*, pdu_span), const bytes& payload, int verbose)
{
    dissect_context& ctx = context();
    ctx.options.verbose = verbose;
    ctx.packet_start = payload.data();
    ctx.snapshot_end = payload.data() + payload.size();
    ctx.declared_end = no_declared_end;
    ctx.protocol_name = "";
    if (!run_armed(&ctx, [&] { print(&ctx, {payload.data(), static_cast<uint32_t>(payload.size())}); }))
        print_unwind_end(&ctx);
    ctx.partial_carriers = 0;
    buffer_stack_pop_all(&ctx);
    flush_output(&ctx);
    return ctx.protocol_name;
}

// What the program claimed of the carriers in a record, dissected at -vvv
// with every claim confirmed as it is made.
const properties::carrier_claims& claims_of(int link_type, const bytes& frame)
{
    dissect_context& ctx = context();
    ctx.carrier_claimed = properties::confirm_claim;
    properties::start_claims();
    (void)name_left(link_type, frame, 3, 0);
    ctx.carrier_claimed = nullptr;
    return properties::claims();
}

} // namespace

TEST(frame_variants, read_frame_log_wraps_calls)
{
    const std::string query = "123401000001000000000000076578616d706c650000010001";
    const std::string other_query = "123501000001000000000000076578616d706c650000010001";
    const bytes datagram = frames::ipv4({}, frames::udp({.source_port = 1024, .destination_port = 9}, ten));
    const std::string hello = "2000d16b000100020069";
    const std::string rip = "0102000000020000c000020000000000000000000000000001";
    struct row {
        const char* what;
        std::string line;
        int link_type;
        size_t payload_at;
        std::vector<std::pair<size_t, uint8_t>> bytes_at; // what the carrier holds where
        int packet_type = 0;
    };
    const std::vector<row> rows = {
        {"a DNS message goes to UDP port 53",
         "t.a call domain " + query,
         1,
         42,
         {{12, 0x08}, {13, 0x00}, {23, 17}, {36, 0}, {37, 53}}},
        {"the same printer's next payload goes over IPv6",
         "t.a call domain " + other_query,
         1,
         62,
         {{12, 0x86}, {13, 0xdd}, {20, 17}, {56, 0}, {57, 53}}},
        {"a datagram handed to a transport printer is raw IP", "t.b call udp " + hex_of(datagram), 12, 0, {}},
        {"what follows an IP header a test filled only in part",
         "t.c call pimv2 45" + std::string(38, '0') + hello,
         1,
         34,
         {{23, 103}}},
        {"a whole frame keeps its link type", "t.d frame 113 " + hex_of(datagram), 113, 0, {}},
        {"a payload only a -T type reaches keeps the type",
         "t.e call rtcp 80c9000100000001",
         1,
         42,
         {{23, 17}},
         PT_RTCP},
        {"a payload of a row inside SCTP goes in a DATA chunk of its identifier",
         "t.f call m3ua 0100030300000008",
         1,
         62,
         {{23, 132}, {46, 0}, {47, 0x03}, {61, 3}}},
    };
    const std::string path = ::testing::TempDir() + "frame_variants_calls.log";
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The line before it, so that a printer's payloads alternate as they
        // do in a log.
        const std::string before = &r == &rows[1] ? rows[0].line + "\n" : "";
        frames::write_file(path, frames::text(before + r.line + "\n"));
        std::vector<properties::seed> seeds;
        std::map<std::string, size_t> unreached;
        std::string error;
        ASSERT_TRUE(properties::read_frame_log(path, {.name_left = name_left, .name_printed = name_printed}, &seeds,
                                               &unreached, &error))
            << error;
        ASSERT_EQ(seeds.size(), before.empty() ? 1u : 2u);
        const properties::seed& s = seeds.back();
        const std::string hex = r.line.substr(r.line.rfind(' ') + 1);
        const size_t skipped = hex.size() / 2 - (s.frame.size() - s.payload_at);
        EXPECT_EQ(s.link_type, r.link_type);
        EXPECT_EQ(s.packet_type, r.packet_type);
        EXPECT_EQ(s.payload_at, r.payload_at);
        EXPECT_EQ(hex_of(bytes(s.frame.begin() + static_cast<std::ptrdiff_t>(s.payload_at), s.frame.end())),
                  hex.substr(skipped * 2));
        for (const auto& [at, value] : r.bytes_at)
            EXPECT_EQ(s.frame.at(at), value) << "at " << at;
        EXPECT_TRUE(unreached.empty());
    }

    // RIP is quoted by an ICMP error as well; a payload no row reaches is
    // counted by its printer's name; of a test's many calls an even sample
    // is varied, its first and last among them.
    std::string log = "t.rip call rip " + rip + "\nt.none call - 00\nt.none call nothing_here 0102\n";
    for (int i = 0; i < 5; ++i)
        log += "t.many call domain " + query.substr(0, 3) + std::to_string(i) + query.substr(4) + "\n";
    frames::write_file(path, frames::text(log));
    std::vector<properties::seed> seeds;
    std::map<std::string, size_t> unreached;
    std::string error;
    ASSERT_TRUE(properties::read_frame_log(path, {.calls_varied_per_test = 2, .name_left = name_left}, &seeds,
                                           &unreached, &error))
        << error;
    ASSERT_EQ(seeds.size(), 7u);
    EXPECT_EQ(seeds[1].frame.at(23), 1); // ICMP
    EXPECT_EQ(seeds[1].frame.at(34), 3); // unreachable
    EXPECT_EQ(hex_of(bytes(seeds[1].frame.begin() + static_cast<std::ptrdiff_t>(seeds[1].payload_at),
                           seeds[1].frame.begin() + static_cast<std::ptrdiff_t>(seeds[1].payload_at) + 25)),
              rip);
    EXPECT_EQ(unreached, (std::map<std::string, size_t>{{"-", 1}, {"nothing_here", 1}}));
    std::string varied;
    for (size_t i = 2; i < seeds.size(); ++i)
        varied += seeds[i].vary ? '1' : '0';
    EXPECT_EQ(varied, "10001");
    std::remove(path.c_str());
}

// The carriers the program claims as it enters them, wherever they lie
// (behind tunnels, tags and labels), are confirmed from the bytes there; a
// payload that only looks like a carrier's header is claimed by no one.
TEST(frame_variants, claimed_carriers_confirmed)
{
    const bytes quote = frames::ipv4({}, frames::udp({}, ten));
    const auto fragment_header = [](uint8_t next, uint16_t offset_flags) {
        return frames::concat({{next, 0}, frames::be16(offset_flags), frames::be32(42)});
    };
    const auto v6 = [](uint8_t next, const bytes& payload, const bytes& extensions = {}) {
        return frames::ethernet({.type = 0x86dd}, frames::ipv6({.next_header = next}, payload, extensions));
    };
    const auto sctp_data = [](uint8_t flags) {
        return frames::concat({frames::from_hex("03e807d0 00000000 00000000"),
                               {0, flags},
                               frames::be16(20),
                               frames::from_hex("00000001 00010000 00000000 61626364")});
    };
    const bytes tcp = frames::tcp({.flags = 0x18}, frames::text("GET / HTTP/1.1\r\n"));
    bytes short_error = frames::ethernet({}, frames::ipv4({.protocol = 1, .total_length = 89}, {3, 3, 0, 0}));
    struct row {
        const char* what;
        bytes frame;
        bool partial;
    };
    const std::vector<row> rows = {
        {"a whole UDP message", udp_v4(), false},
        {"a TCP segment's payload", frames::ethernet({}, frames::ipv4({.protocol = 6}, tcp)), true},
        {"TCP in IPv4 in IPv4, past the outer header",
         frames::ethernet({}, frames::ipv4({.protocol = 4}, frames::ipv4({.protocol = 6}, tcp))), true},
        {"a first IPv4 fragment", frames::udp_first_fragment({}, ten, 4), true},
        {"a later IPv4 fragment", udp_v4({}, {.flags_offset = 0x0003}), false},
        {"a first IPv6 fragment", frames::udp_first_fragment({}, ten, 4, true), true},
        {"an IPv6 atomic fragment is whole", v6(44, frames::udp({}, ten), fragment_header(17, 0x0000)), false},
        {"an ICMP error's quote", frames::ethernet({}, frames::ipv4({.protocol = 1}, frames::icmp(3, 3, 0, quote))),
         true},
        {"an ICMP error that quotes nothing",
         frames::ethernet({}, frames::ipv4({.protocol = 1}, frames::icmp(11, 0, 0, {}))), true},
        {"an ICMP error shorter than its own 8 bytes", short_error, false},
        {"an ICMP echo", frames::ethernet({}, frames::ipv4({.protocol = 1}, frames::icmp(8, 0, 1, ten))), false},
        {"an ICMPv6 error's quote", v6(58, frames::icmp6(1, 4, 0, quote)), true},
        {"an SCTP DATA chunk that begins its message only", v6(132, sctp_data(0x02)), true},
        {"an SCTP DATA chunk that begins and ends it", v6(132, sctp_data(0x03)), false},
        {"a UDP payload that looks like a first IPv4 fragment",
         frames::ethernet(
             {}, frames::ipv4({.protocol = 17}, frames::udp({.destination_port = 69},
                                                            frames::concat({{0x00, 0x01},
                                                                            frames::from_hex("4501012801012000"),
                                                                            bytes(16, 0x01),
                                                                            frames::text("octet"),
                                                                            {0}})))),
         false},
        {"TCP in GRE, its key word present",
         frames::ethernet({}, frames::ipv4({.protocol = 47}, frames::concat({frames::from_hex("20000800 0000002a"),
                                                                             frames::ipv4({.protocol = 6}, tcp)}))),
         true},
        {"TCP in an Ethernet frame in VXLAN, over IPv6",
         v6(17, frames::udp({.source_port = 40000, .destination_port = 4789},
                            frames::concat({frames::from_hex("08000000 00000100"),
                                            frames::ethernet({}, frames::ipv4({.protocol = 6}, tcp))}))),
         true},
        {"TCP behind a VLAN tag and MPLS labels",
         frames::concat({frames::from_hex("020000000001 020000000002 8100 0064 8847 00010000 00011140"),
                         frames::ipv4({.protocol = 6}, tcp)}),
         true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const properties::carrier_claims& claimed = claims_of(1, r.frame);
        EXPECT_EQ(claimed.made > 0, r.partial);
        EXPECT_EQ(claimed.unconfirmed, 0u) << claimed.first_unconfirmed;
    }
    // A Fragment header the frame's end cuts holds no part of another packet.
    const bytes first = frames::udp_first_fragment({}, ten, 4, true);
    const bytes cut(first.begin(), first.begin() + 14 + 40 + 4);
    EXPECT_EQ(claims_of(1, cut).made, 0u);
}

// A claim the bytes at its place do not bear out is refuted: a whole message
// handed on as part of one is caught.
TEST(frame_variants, claims_refuted)
{
    const bytes udp = frames::ipv4({}, frames::udp({}, ten));
    const bytes segment = frames::ipv4({.protocol = 6}, frames::tcp({.flags = 0x18}, ten));
    const bytes fragment6 =
        frames::ipv6({.next_header = 44}, frames::udp({}, ten), frames::from_hex("1100001900000001"));
    const bytes atomic6 = frames::ipv6({.next_header = 44}, frames::udp({}, ten), frames::from_hex("1100000000000001"));
    const bytes echo = frames::ipv4({.protocol = 1}, frames::icmp(8, 0, 1, ten));
    const bytes too_big = frames::ipv6({.next_header = 58}, frames::icmp6(2, 0, 1280, udp));
    const auto sctp = [](uint8_t flags) {
        return frames::ipv4({.protocol = 132},
                            frames::concat({frames::from_hex("03e807d0 00000000 00000000"),
                                            frames::from_hex("00"),
                                            {flags},
                                            frames::be16(20),
                                            frames::from_hex("00000001 00010000 00000000 61626364")}));
    };
    const bytes packet_in = frames::concat({frames::from_hex("010a0020 00000001 ffffffff 0012 0001 00 00"), ten});
    struct row {
        const char* what;
        bytes record;
        carrier_kind kind;
        size_t ip, header, carried;
        const char* why;
    };
    const std::vector<row> rows = {
        {"UDP claimed as a TCP segment", udp, carrier_kind::tcp_segment, 0, 20, 28,
         "the IP header does not lead to a TCP header there"},
        {"a segment's payload claimed from inside it", segment, carrier_kind::tcp_segment, 0, 20, 41,
         "the payload does not start after the TCP header"},
        {"a whole datagram claimed as a first fragment", udp, carrier_kind::ipv4_first_fragment, 0, 0, 20,
         "not a first fragment with more to come"},
        {"an IPv6 fragment that is not the first", fragment6, carrier_kind::ipv6_first_fragment, 0, 40, 48,
         "not a first fragment with more to come"},
        {"an atomic IPv6 fragment, the datagram named", atomic6, carrier_kind::ipv6_first_fragment, 0, 0, 48,
         "no first fragment's Fragment header before the payload"},
        {"an ICMP echo claimed as an error", echo, carrier_kind::icmp_error_quote, 0, 20, 28,
         "not an error that quotes a datagram"},
        {"an ICMPv6 packet too big claimed as an error that quotes", too_big, carrier_kind::icmp6_error_quote, 0, 40,
         48, "not an error that quotes a datagram"},
        {"a DATA chunk that begins and ends its message", sctp(0x03), carrier_kind::sctp_data_piece, 0, 32, 48,
         "not a DATA chunk without both B and E"},
        {"a chunk claimed where the walk finds none", sctp(0x02), carrier_kind::sctp_data_piece, 0, 40, 56,
         "no chunk of the SCTP packet there"},
        {"an OpenFlow message in no confirmed segment", packet_in, carrier_kind::openflow_frame, SIZE_MAX, 0, 18,
         "no OpenFlow message in a TCP segment there"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        dissect_context ctx{};
        ctx.packet_start = r.record.data();
        ctx.snapshot_end = r.record.data() + r.record.size();
        const uint8_t* ip = r.ip == SIZE_MAX ? nullptr : r.record.data() + r.ip;
        const pdu_span carried{r.record.data() + r.carried, static_cast<uint32_t>(r.record.size() - r.carried)};
        properties::start_claims();
        properties::confirm_claim(&ctx, {r.kind, ip, r.record.data() + r.header}, carried);
        const properties::carrier_claims& claimed = properties::claims();
        EXPECT_EQ(claimed.unconfirmed, 1u);
        EXPECT_NE(claimed.first_unconfirmed.find(r.why), std::string::npos) << claimed.first_unconfirmed;
    }
}

namespace
{

std::string kept_text;

bool keep_text(void*, const char* text, size_t length)
{
    kept_text.append(text, length);
    return true;
}

// What a record of `frame.size()` bytes, `captured` of them at hand, prints
// at -n and `verbose` -v, and how many payloads asked where a carrier ends
// them.
properties::carrier_dissection dissected(const bytes& frame, size_t captured, int verbose)
{
    dissect_context& ctx = context();
    set_output_sink(&ctx, keep_text, nullptr);
    kept_text.clear();
    pcap_packet_header header{};
    header.captured_length = static_cast<uint32_t>(captured);
    header.original_length = static_cast<uint32_t>(frame.size());
    ctx.options.verbose = verbose;
    ctx.link_print = get_link_printer(1);
    dissect_packet(&ctx, &header, frame.data(), 1);
    flush_output(&ctx);
    set_output_sink(&ctx, discard_text, nullptr);
    return {kept_text, ctx.held_payloads};
}

// What `print` prints handed a message of `length` bytes, `captured` of
// them at hand, in no partial carrier.
std::string printed_alone(void (*print)(dissect_context*, pdu_span), const bytes& captured, size_t length, int verbose)
{
    dissect_context& ctx = context();
    set_output_sink(&ctx, keep_text, nullptr);
    kept_text.clear();
    ctx.options.verbose = verbose;
    properties::print_message_alone(&ctx, print, captured, length);
    set_output_sink(&ctx, discard_text, nullptr);
    return kept_text;
}

} // namespace

// A text printer that marked a TCP segment's end where the segment ends its
// payload (planted in the dissections' text) would mark its twin with its
// lengths ending there too, a segment as well: p5 tells it from the message
// handed whole to the printer TCP hands it to. Unplanted, every such
// segment passes.
TEST(frame_variants, a_marker_at_a_segments_end)
{
    const bytes frame = frames::ethernet(
        {}, frames::ipv4({.protocol = 6}, frames::tcp({.source_port = 40354, .flags = 0x18},
                                                      frames::text("GET / HTTP/1.1\r\nHost: example.com\r\n\r\n"))));
    const ip_layout ip = *properties::locate_ip(1, frame);
    for (const bool planted : {false, true})
        for (const int verbose : {0, 1}) {
            SCOPED_TRACE(std::string(planted ? "planted" : "sound") + " at -v " + std::to_string(verbose));
            const auto dissect = [&](const bytes& f, size_t captured) {
                properties::carrier_dissection d = dissected(f, captured, verbose);
                if (planted && d.held_payloads > 0)
                    d.text.insert(d.text.find_last_not_of('\n') + 1, " [|http]");
                return d;
            };
            const auto print_alone = [&](void (*print)(dissect_context*, pdu_span), const bytes& captured,
                                         size_t length) { return printed_alone(print, captured, length, verbose); };
            const std::string whole = dissected(frame, frame.size(), verbose).text;
            size_t segments = 0;
            for (const variant& v : properties::partial_carriers(frame, ip, 256, 0)) {
                if (v.kind != variant_kind::segment_end)
                    continue;
                ++segments;
                const properties::carrier_verdict verdict =
                    properties::check_partial_carrier(frame, ip, v, whole, dissect, print_alone, verbose);
                EXPECT_EQ(verdict.passed, !planted) << properties::describe(v) << ":\n"
                                                    << verdict.now << "\nagainst\n"
                                                    << verdict.twin;
                EXPECT_EQ(verdict.message_whole, planted) << properties::describe(v);
            }
            EXPECT_GT(segments, 30u);
        }
}

// Tunnels and ICMP errors in first fragments, their payload a text printer
// that ends it at the carrier's end: every partial carrier of them prints
// what the record whole with its lengths ending there prints, the tunnelled
// datagram's length lowered too, but for what only the whole message can
// judge.
TEST(frame_variants, tunnels_and_quotes_in_first_fragments)
{
    const bytes http = frames::text("GET / HTTP/1.1\r\nHost: example.com\r\nAccept: */*\r\n\r\n");
    const bytes inner = frames::ipv4(
        {.source = "172.16.11.201", .destination = "54.86.237.188", .protocol = 6},
        frames::tcp({.source_port = 40354, .flags = 0x18, .options = frames::from_hex("0101080a b78dd792 0dc4e768")},
                    http));
    const bytes inner6 = frames::ipv6({.next_header = 6}, frames::tcp({.source_port = 40354, .flags = 0x18}, http));
    const bytes smtp =
        frames::ipv4({.protocol = 6}, frames::tcp({.source_port = 25, .destination_port = 40000, .flags = 0x18},
                                                  frames::text("220 mail.example.com ESMTP ready\r\n")));
    bytes padded = smtp;
    padded.resize(128);
    bytes extension = frames::from_hex("20000000 0008 0101 00000001");
    const uint16_t sum = frames::checksum(extension);
    extension[2] = static_cast<uint8_t>(sum >> 8);
    extension[3] = static_cast<uint8_t>(sum);
    struct row {
        const char* what;
        bytes frame;
    };
    const std::vector<row> rows = {
        {"VXLAN",
         frames::ethernet({}, frames::ipv4({}, frames::udp({.source_port = 50000, .destination_port = 4789},
                                                           frames::concat({frames::from_hex("08000000 00000100"),
                                                                           frames::ethernet({}, inner)}))))},
        {"Geneve",
         frames::ethernet({}, frames::ipv4({}, frames::udp({.source_port = 50000, .destination_port = 6081},
                                                           frames::concat({frames::from_hex("00006558 00000100"),
                                                                           frames::ethernet({}, inner)}))))},
        {"GRE",
         frames::ethernet({}, frames::ipv4({.protocol = 47}, frames::concat({frames::from_hex("00000800"), inner})))},
        {"IPv6 in IPv4", frames::ethernet({}, frames::ipv4({.protocol = 41}, inner6))},
        {"an ICMP need-to-frag error quoting SMTP",
         frames::ethernet({}, frames::ipv4({.protocol = 1}, frames::icmp(3, 4, 1400, smtp)))},
        {"the same with an extension after 128 bytes of it, no length attribute: a checksum tells it",
         frames::ethernet(
             {}, frames::ipv4({.protocol = 1}, frames::icmp(3, 4, 1400, frames::concat({padded, extension}))))},
        {"the same with an extension after a quote of 128 bytes",
         frames::ethernet({}, frames::ipv4({.protocol = 1},
                                           frames::icmp(3, 4, 32u << 16 | 1400, frames::concat({padded, extension}))))},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const ip_layout ip = *properties::locate_ip(1, r.frame);
        for (const int verbose : {0, 1, 3}) {
            const auto dissect = [&](const bytes& f, size_t captured) { return dissected(f, captured, verbose); };
            const std::string whole = dissected(r.frame, r.frame.size(), verbose).text;
            for (const variant& v : properties::partial_carriers(r.frame, ip, 256, 0)) {
                const properties::carrier_verdict verdict =
                    properties::check_partial_carrier(r.frame, ip, v, whole, dissect, nullptr, verbose);
                EXPECT_TRUE(verdict.passed) << properties::describe(v) << " at -v " << verbose << ":\n"
                                            << verdict.now << "\nagainst\n"
                                            << verdict.twin;
            }
        }
    }
}
