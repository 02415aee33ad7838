#include <gtest/gtest.h>

#include <cstdio>

#include "tests/properties/frame_variants.h"
#include "tests/properties/marks.h"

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

// Whether the UDP checksum covers the datagram as its length says, with the
// pseudo-header of the IPv4 or IPv6 header at ip_at (no extension headers).
bool udp_checksum_holds(const bytes& f, size_t ip_at, size_t udp_at)
{
    const bool v6 = f[ip_at] >> 4 == 6;
    const size_t length = load16(f, udp_at + 4);
    bytes sum = v6 ? bytes(f.begin() + ip_at + 8, f.begin() + ip_at + 40)
                   : bytes(f.begin() + ip_at + 12, f.begin() + ip_at + 20);
    sum.insert(sum.end(), {0, 0, 0, 17});
    sum.insert(sum.end(), {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    sum.insert(sum.end(), f.begin() + udp_at, f.begin() + udp_at + length);
    return frames::checksum(sum) == 0;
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
        {"Linux cooked", 113, cooked, ip_layout{4, 16, 54, false, 36, 18}},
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
        std::vector<variant> all = properties::datagram_cuts(ip);
        const std::vector<variant> grown = properties::grown(ip);
        all.insert(all.end(), grown.begin(), grown.end());
        // Every length of the 10-byte message, then UDP lengths 8 to 17; four
        // trailers after the IP datagram and four after the UDP one.
        EXPECT_EQ(all.size(), 10u + 10u + 8u);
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
// byte order and time stamp unit, named by their number in the file.
TEST(frame_variants, read_pcap_file)
{
    const bytes first = udp_v4(), second = udp_v6();
    const std::vector<frames::record> records = {
        {first}, {second, 0, 0, 200}, {bytes{}}, {first}, {frames::from_hex("0102")}};
    auto keep_all_but_short = [](const properties::seed& s, void*) { return s.frame.size() > 2; };
    struct row {
        const char* what;
        frames::pcap_file_fields fields;
        size_t cut; // bytes taken off the file's end
        bool read;
    };
    const std::vector<row> rows = {
        {"native order", {.link_type = 113}, 0, true},
        {"swapped, in nanoseconds", {.link_type = 113, .nanoseconds = true, .swapped = true}, 0, true},
        {"the last record cut", {.link_type = 113}, 1, false},
        {"the last record's header cut", {.link_type = 113}, 2 + 15, false},
    };
    const std::string path = ::testing::TempDir() + "frame_variants_read.pcap";
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        bytes file = frames::pcap_file(records, r.fields);
        file.resize(file.size() - r.cut);
        frames::write_file(path, file);
        ASSERT_TRUE(properties::is_pcap_file(path));
        std::vector<properties::seed> seeds;
        std::string error;
        ASSERT_EQ(properties::read_pcap_file(path, keep_all_but_short, nullptr, &seeds, &error), r.read) << error;
        if (!r.read)
            continue;
        // The empty record is left out, and the short one by the caller; the
        // repeated frame is the caller's to drop.
        ASSERT_EQ(seeds.size(), 3u);
        EXPECT_EQ(seeds[0].test, "frame_variants_read.pcap#1");
        EXPECT_EQ(seeds[1].test, "frame_variants_read.pcap#2");
        EXPECT_EQ(seeds[2].test, "frame_variants_read.pcap#4");
        for (const properties::seed& s : seeds) {
            EXPECT_EQ(s.link_type, 113);
            EXPECT_EQ(s.payload_at, 0u);
            EXPECT_TRUE(s.vary);
        }
        EXPECT_EQ(seeds[0].frame, first);
        // Its captured bytes, whatever its length on the wire.
        EXPECT_EQ(seeds[1].frame, second);
        EXPECT_EQ(seeds[2].frame, first);
    }
    frames::write_file(path, frames::from_hex("0a0d0d0a"));
    EXPECT_FALSE(properties::is_pcap_file(path));
    std::remove(path.c_str());
}
