#include "dissect/core/context.h"
#include "tests/dissect/routing/bgp_test.h"

using namespace bgp_test;

namespace
{

// MP_REACH_NLRI for an AFI/SAFI with these next hops, no SNPA and this NLRI.
bytes reach(uint16_t afi, uint8_t safi, const bytes& next_hops, const bytes& nlri)
{
    return attribute(0x80, 14,
                     concat({be16(afi), {safi, static_cast<uint8_t>(next_hops.size())}, next_hops, {0}, nlri}));
}

bytes unreach(uint16_t afi, uint8_t safi, const bytes& nlri)
{
    return attribute(0x80, 15, concat({be16(afi), {safi}, nlri}));
}

std::string reach_line(size_t value_length)
{
    return "\n\t  Multi-Protocol Reach NLRI (14), length: " + std::to_string(value_length) + ", Flags [O]: ";
}

std::string unreach_line(size_t value_length)
{
    return "\n\t  Multi-Protocol Unreach NLRI (15), length: " + std::to_string(value_length) + ", Flags [O]: ";
}

// The text of a reach attribute: its line, the AFI/SAFI line, the next hops.
std::string reach_text(const bytes& attr, const std::string& afi_safi, const std::string& next_hops, size_t nh_length)
{
    return reach_line(attr.size() - 3) + "\n\t    AFI: " + afi_safi + "\n\t    nexthop: " + next_hops +
           ", nh-length: " + std::to_string(nh_length) + ", no SNPA";
}

const bytes ipv4_next_hop = from_hex("c0 00 02 01");
const bytes doc_prefix6 = from_hex("40 20 01 0d b8 00 00 00 00");

// An UPDATE with one MP_REACH_NLRI attribute and no SNPA.
struct reach_case {
    const char* what;
    uint16_t afi;
    uint8_t safi;
    bytes next_hops;
    bytes nlri;
    std::string afi_safi;      // the AFI/SAFI line after "AFI: "
    std::string next_hop_text; // after "nexthop: "
    std::string nlri_text;
    dissect_test::options opts = v1;
};

void run_reach_cases(const std::vector<reach_case>& cases)
{
    for (const reach_case& c : cases) {
        const bytes attr = reach(c.afi, c.safi, c.next_hops, c.nlri);
        const bgp_case whole{c.what, update({}, attr), c.opts,
                             ": BGP" + update_line({}, attr) +
                                 reach_text(attr, c.afi_safi, c.next_hop_text, c.next_hops.size()) + c.nlri_text};
        EXPECT_EQ(run_bgp(whole), whole.expected) << c.what;
    }
}

} // namespace

TEST(bgp_nlri, reach_and_unreach)
{
    const bytes v6_hops = concat({frames::ipv6_address("2001:db8::1"), frames::ipv6_address("fe80::1")});
    const bytes v6 = reach(2, 1, v6_hops, doc_prefix6);
    const bytes vpn4 = reach(1, 128, concat({bytes(8, 0), ipv4_next_hop}),
                             concat({from_hex("70 00 3e 81"), rd_65000_100(), from_hex("0a 01 02")}));
    const bytes short_vpn_hop = reach(1, 128, concat({bytes(7, 0), ipv4_next_hop}), {});
    const bytes unsupported = reach(1, 73, ipv4_next_hop, {});
    const bytes origin = attribute(0x40, 1, from_hex("00"));
    const bytes snpa =
        attribute(0x80, 14, concat({from_hex("00 01 01 04"), ipv4_next_hop, from_hex("02 01 aa 02 bb cc 08 0a")}));
    const bytes eor6 = unreach(2, 1, {});
    const bytes short_unreach = attribute(0x80, 15, from_hex("00 02"));
    const bytes ids4 = unreach(1, 1, from_hex("00 00 00 01 18 0a 00 00"));
    const bytes short_target = reach(1, 132, ipv4_next_hop, from_hex("60 00 00 fd e8 00 02"));
    const bytes ids6 = reach(2, 1, frames::ipv6_address("2001:db8::1"), concat({be32(5), doc_prefix6}));
    const bytes no_snpa_byte = attribute(0x80, 14, concat({from_hex("00 01 01 04"), ipv4_next_hop}));
    const bytes vendor = reach(1, 200, ipv4_next_hop, {});
    run_bgp_cases({
        {"IPv6 with global and link-local next hops", update({}, v6), v1,
         ": BGP" + update_line({}, v6) + reach_text(v6, "IPv6 (2), SAFI: Unicast (1)", "2001:db8::1, fe80::1", 32) +
             "\n\t      2001:db8::/64"},
        {"VPN IPv4", update({}, vpn4), v1,
         ": BGP" + update_line({}, vpn4) +
             reach_text(vpn4, "IPv4 (1), SAFI: labeled VPN Unicast (128)", "RD: 0:0 (= 0.0.0.0), 192.0.2.1", 12) +
             "\n\t      RD: " + rd_65000_100_text + ", 10.1.2.0/24, label:1000 (bottom)"},
        {"VPN next hop of 11 bytes", update({}, short_vpn_hop), v1,
         ": BGP" + update_line({}, short_vpn_hop) +
             reach_text(short_vpn_hop, "IPv4 (1), SAFI: labeled VPN Unicast (128)", "invalid len", 11)},
        {"no SNPA byte after the next hops", update({}, no_snpa_byte), v1,
         ": BGP" + update_line({}, no_snpa_byte) + reach_line(8) +
             "\n\t    AFI: IPv4 (1), SAFI: Unicast (1)\n\t    nexthop: 192.0.2.1, nh-length: 4, invalid len"},
        {"SNPAs", update({}, snpa), v1,
         ": BGP" + update_line({}, snpa) + reach_line(16) +
             "\n\t    AFI: IPv4 (1), SAFI: Unicast (1)\n\t    nexthop: 192.0.2.1, nh-length: 4\n\t    2 SNPA"
             "\n\t      1 bytes\n\t      2 bytes\n\t      10.0.0.0/8"},
        {"no decoder for the pair; the next attribute still prints", update({}, concat({unsupported, origin})), v1,
         ": BGP" + update_line({}, concat({unsupported, origin})) + reach_line(9) +
             "\n\t    AFI: IPv4 (1), SAFI: Unknown SAFI (73)\n\t    no AFI 1 / SAFI 73 decoder"
             "\n\t    0x0000:  0001 4904 c000 0201 00\n\t  Origin (1), length: 1, Flags [T]: IGP"},
        {"route target past the attribute takes nothing from the next, which still prints",
         update({}, concat({short_target, origin})), v1,
         ": BGP" + update_line({}, concat({short_target, origin})) +
             reach_text(short_target, "IPv4 (1), vendor specific SAFI: Route Target Routing Information (132)",
                        "192.0.2.1", 4) +
             "\n\t      (illegal prefix length)\n\t  Origin (1), length: 1, Flags [T]: IGP"},
        {"... dumped once under -vv", update({}, unsupported), v2,
         ": BGP" + update_line({}, unsupported) + reach_line(9) +
             "\n\t    AFI: IPv4 (1), SAFI: Unknown SAFI (73)\n\t    no AFI 1 / SAFI 73 decoder"
             "\n\t    0x0000:  0001 4904 c000 0201 00"},
        {"vendor specific SAFI", update({}, vendor), v1,
         ": BGP" + update_line({}, vendor) + reach_line(9) +
             "\n\t    AFI: IPv4 (1), vendor specific SAFI: Unknown SAFI (200)\n\t    no AFI 1 / SAFI 200 decoder"
             "\n\t    0x0000:  0001 c804 c000 0201 00"},
        {"end of RIB for IPv6", update({}, eor6), v1,
         ": BGP" + update_line({}, eor6) + unreach_line(3) +
             "\n\t    AFI: IPv6 (2), SAFI: Unicast (1)\n\t      End-of-Rib Marker (empty NLRI)"},
        {"unreach of length 2", update({}, short_unreach), v1,
         ": BGP" + update_line({}, short_unreach) + unreach_line(2) + "invalid len"},
        {"withdrawn IPv4 with path identifiers", update({}, ids4), v1,
         ": BGP" + update_line({}, ids4) + unreach_line(11) +
             "\n\t    AFI: IPv4 (1), SAFI: Unicast (1)\n\t      10.0.0.0/24   Path Id: 1"},
        {"IPv6 with path identifiers", update({}, ids6), v1,
         ": BGP" + update_line({}, ids6) + reach_text(ids6, "IPv6 (2), SAFI: Unicast (1)", "2001:db8::1", 16) +
             "\n\t      2001:db8::/64   Path Id: 5"},
    });
}

TEST(bgp_nlri, path_identifier_detection)
{
    struct detect_case {
        const char* what;
        bytes nlri;
        uint32_t max_bits;
        bool expected;
        std::optional<uint32_t> length = {}; // the area's length; else the bytes given
    };
    for (const detect_case& c : std::vector<detect_case>{
             {"plain prefixes", from_hex("18 0a 00 00 08 0a"), 32, false},
             {"identifier and prefix", from_hex("00 00 00 01 18 0a 00 00"), 32, true},
             {"4 bytes or fewer", from_hex("00 00 00 01"), 32, false},
             {"a prefix length above the maximum behind an identifier", from_hex("00 00 00 01 21 0a 00 00 00 00"), 32,
              false},
             {"identifiers overrun the length", from_hex("00 00 00 01 18 0a 00"), 32, false},
             {"an identifier that ends the area", from_hex("00 00 00 01 00 00 00 00 00"), 32, false},
             {"... whatever is captured past the area", from_hex("00 00 00 01 00 00 00 00 00 01"), 32, false, 9},
             {"both parses fit: a zero length says identifiers", from_hex("00 00 00 00 00"), 32, true},
             {"IPv6 identifier and prefix", concat({be32(5), doc_prefix6}), 128, true},
             {"IPv6 prefix alone", doc_prefix6, 128, false},
         }) {
        std::optional<bool> result; // empty when the call unwinds
        call_cut({}, c.nlri, c.nlri.size(), [&](dissect_context* ctx, const uint8_t* p) {
            result =
                nlri_has_path_ids(ctx, {p, c.length ? *c.length : static_cast<uint32_t>(c.nlri.size())}, c.max_bits);
        });
        EXPECT_EQ(result, c.expected) << c.what;
    }
}

TEST(bgp_nlri, families)
{
    const bytes label = from_hex("00 3e 81");
    const std::string rd = rd_65000_100_text;
    run_reach_cases({
        {"labelled IPv4", 1, 4, ipv4_next_hop, from_hex("30 00 3e 81 0a 01 02"), "IPv4 (1), SAFI: labeled Unicast (4)",
         "192.0.2.1", "\n\t      10.1.2.0/24, label:1000 (bottom)"},
        {"labelled IPv6", 2, 4, frames::ipv6_address("2001:db8::1"),
         concat({{0x58}, label, from_hex("20 01 0d b8 00 00 00 00")}), "IPv6 (2), SAFI: labeled Unicast (4)",
         "2001:db8::1", "\n\t      2001:db8::/64, label:1000 (bottom)"},
        {"labelled item past the attribute ends the list", 1, 4, ipv4_next_hop, from_hex("30 00 3e 81 0a 01"),
         "IPv4 (1), SAFI: labeled Unicast (4)", "192.0.2.1", ""},
        {"VPN IPv6", 2, 128, concat({bytes(8, 0), frames::ipv6_address("2001:db8::1")}),
         concat({{0x98}, label, rd_65000_100(), from_hex("20 01 0d b8 00 00 00 00")}),
         "IPv6 (2), SAFI: labeled VPN Unicast (128)", "RD: 0:0 (= 0.0.0.0), 2001:db8::1",
         "\n\t      RD: " + rd + ", 2001:db8::/64, label:1000 (bottom)"},
        {"two IPv4 next hops", 1, 2, concat({ipv4_next_hop, from_hex("c0 00 02 02")}), from_hex("08 0a"),
         "IPv4 (1), SAFI: Multicast (2)", "192.0.2.1, 192.0.2.2", "\n\t      10.0.0.0/8"},
        {"a next hop and a stray byte", 1, 1, concat({ipv4_next_hop, from_hex("00")}), from_hex("08 0a"),
         "IPv4 (1), SAFI: Unicast (1)", "192.0.2.1, invalid len", "\n\t      10.0.0.0/8"},
        {"illegal IPv4 prefix ends the list", 1, 1, ipv4_next_hop, from_hex("21 0a 08 0a"),
         "IPv4 (1), SAFI: Unicast (1)", "192.0.2.1", "\n\t    (illegal prefix length)"},
        {"NSAP", 3, 1, from_hex("49 00 01"), from_hex("18 49 00 01"), "NSAP (3), SAFI: Unicast (1)", "49.0001",
         "\n\t      49.0001/24"},
        {"VPN NSAP with an IPv4 address inside", 3, 128, concat({bytes(8, 0), from_hex("47 00 06 01"), ipv4_next_hop}),
         concat({{0x70}, label, rd_65000_100(), from_hex("49 00 01")}), "NSAP (3), SAFI: labeled VPN Unicast (128)",
         "RD: 0:0 (= 0.0.0.0), 47.0006.01c0.0002.01 = 192.0.2.1",
         "\n\t      RD: " + rd + ", 49.0001/24, label:1000 (bottom)"},
        {"VPN NSAP with an IPv6 address inside",
         3,
         129,
         concat({bytes(8, 0), from_hex("35 00 00"), frames::ipv6_address("2001:db8::1")}),
         {},
         "NSAP (3), vendor specific SAFI: labeled VPN Multicast (129)",
         "RD: 0:0 (= 0.0.0.0), 35.0000.2001.0db8.0000.0000.0000.0000.0000.0001 = 2001:db8::1",
         ""},
        {"VPN NSAP next hop below 9 bytes",
         3,
         130,
         bytes(8, 0),
         {},
         "NSAP (3), vendor specific SAFI: labeled VPN Unicast+Multicast (130)",
         "invalid len",
         ""},
        {"MDT", 1, 66, ipv4_next_hop, concat({{0x80}, rd_65000_100(), from_hex("0a 00 00 01 ef 01 01 01")}),
         "IPv4 (1), SAFI: MDT (66)", "192.0.2.1",
         "\n\t      RD: " + rd + ", VPN IP Address: 10.0.0.1, MC Group Address: 239.1.1.1"},
        {"MDT with another length byte", 1, 66, ipv4_next_hop, concat({{0x7f}, rd_65000_100(), bytes(8, 0)}),
         "IPv4 (1), SAFI: MDT (66)", "192.0.2.1", "\n\t    (illegal prefix length)"},
        {"MDT past the attribute", 1, 66, ipv4_next_hop, concat({{0x80}, rd_65000_100(), from_hex("0a 00 00 01")}),
         "IPv4 (1), SAFI: MDT (66)", "192.0.2.1", "\n\t    (illegal prefix length)"},
        {"VPN prefix past the attribute ends the list silently", 1, 128, concat({bytes(8, 0), ipv4_next_hop}),
         concat({{0x70}, label, rd_65000_100(), from_hex("0a 01")}), "IPv4 (1), SAFI: labeled VPN Unicast (128)",
         "RD: 0:0 (= 0.0.0.0), 192.0.2.1", ""},
    });
}

TEST(bgp_nlri, multicast_vpn_routes)
{
    const bytes rd = rd_65000_100();
    const std::string rd_text = ", RD: " + rd_65000_100_text;
    const auto mvpn = [](const char* what, const bytes& route, const std::string& text) {
        return reach_case{
            what, 1, 5, ipv4_next_hop, route, "IPv4 (1), SAFI: Multicast VPN (5)", "192.0.2.1", "\n\t      " + text};
    };
    run_reach_cases({
        mvpn("S-PMSI", concat({from_hex("03 16"), rd, from_hex("20 c0 00 02 01 20 ef 01 01 01 0a 00 00 09")}),
             "Route-Type: S-PMSI (3), length: 22" + rd_text +
                 ", Source 192.0.2.1, Group 239.1.1.1, Originator 10.0.0.9"),
        mvpn("intra-AS I-PMSI", concat({from_hex("01 0c"), rd, from_hex("0a 00 00 09")}),
             "Route-Type: Intra-AS I-PMSI (1), length: 12" + rd_text + ", Originator 10.0.0.9"),
        mvpn("originator of 2 bytes", concat({from_hex("01 0a"), rd, from_hex("0a 00")}),
             "Route-Type: Intra-AS I-PMSI (1), length: 10" + rd_text + ", Originator bogus address length 16"),
        mvpn("inter-AS I-PMSI", concat({from_hex("02 0c"), rd, from_hex("00 01 00 00")}),
             "Route-Type: Inter-AS I-PMSI (2), length: 12" + rd_text + ", Source-AS 65536"),
        mvpn("segment leaf is not decoded further", concat({from_hex("04 08"), rd}),
             "Route-Type: Intra-AS Segment-Leaf (4), length: 8"),
        mvpn("source active", concat({from_hex("05 12"), rd, from_hex("20 c0 00 02 01 20 ef 01 01 01")}),
             "Route-Type: Source-Active (5), length: 18" + rd_text + ", Source 192.0.2.1, Group 239.1.1.1"),
        mvpn("source tree join", concat({from_hex("07 16"), rd, from_hex("00 00 fd e9 20 c0 00 02 01 20 ef 01 01 01")}),
             "Route-Type: Source Tree Join (7), length: 22" + rd_text +
                 ", Source-AS 65001, Source 192.0.2.1, Group 239.1.1.1"),
        mvpn("shared tree join with wildcard source", concat({from_hex("06 0e"), rd, from_hex("00 00 fd e9 00 00")}),
             "Route-Type: Shared Tree Join (6), length: 14" + rd_text + ", Source-AS 65001"),
    });
    // A route length that leaves fields out ends the list as an illegal
    // route does: they are not read from the item after it.
    const auto cut_short = [](const char* what, const bytes& routes) {
        return reach_case{what,        1,
                          5,           ipv4_next_hop,
                          routes,      "IPv4 (1), SAFI: Multicast VPN (5)",
                          "192.0.2.1", "\n\t    (illegal prefix length)"};
    };
    run_reach_cases({
        cut_short("inter-AS I-PMSI of 8",
                  concat({from_hex("02 08"), rd, from_hex("02 0c"), rd, from_hex("00 01 00 00")})),
        cut_short("source active without its source and group",
                  concat({from_hex("05 08"), rd, from_hex("05 12"), rd, from_hex("20 c0 00 02 01 20 ef 01 01 01")})),
        cut_short("S-PMSI of 4", concat({from_hex("03 04"), rd, from_hex("00 00 0a 00 00 09")})),
    });
}

TEST(bgp_nlri, route_target_membership)
{
    const bytes as65000 = be32(65000);
    const auto target = [](const char* what, const bytes& nlri, const dissect_test::options& opts,
                           const std::string& text) {
        return reach_case{what,          1,    132,
                          ipv4_next_hop, nlri, "IPv4 (1), vendor specific SAFI: Route Target Routing Information (132)",
                          "192.0.2.1",   text, opts};
    };
    run_reach_cases({
        target("type 0 target", concat({{96}, as65000, from_hex("00 02 fd e8 00 00 00 64")}), v1,
               "\n\t      origin AS: 65000, route-target: 65000:100/64 (0002 fde8 0000 0064)"),
        target("IPv4 target", concat({{96}, as65000, from_hex("01 02 c0 00 02 01 00 07")}), v1,
               "\n\t      origin AS: 65000, route-target: 192.0.2.1:7/64 (0102 c000 0201 0007)"),
        target("4-byte AS target in asdot", concat({{96}, be32(65536), from_hex("02 02 00 01 00 00 00 05")}),
               {.verbose = 1, .asdot_notation = 1},
               "\n\t      origin AS: 1.0, route-target: 1.0:5/64 (0202 0001 0000 0005)"),
        target("partial type", concat({{40}, as65000, from_hex("00")}), v1,
               "\n\t      origin AS: 65000, route-target: partial-type: (00/8)"),
        target("unknown type", concat({{48}, as65000, from_hex("03 03")}), v1,
               "\n\t      origin AS: 65000, route target: unknown-type(0303) (0303/16)"),
        target("bits beyond the prefix are cleared", concat({{84}, as65000, from_hex("00 02 fd e8 00 0f ff")}), v1,
               "\n\t      origin AS: 65000, route-target: 65000:1044480/52 (0002 fde8 000f f0)"),
        target("origin AS only", concat({{32}, as65000}), v1, "\n\t      origin AS: 65000, route-target: 0:0/0"),
        target("default route target", from_hex("00"), v1, "\n\t      default route target"),
        target("length below the origin AS ends the list", from_hex("10 00 00 08 0a"), v1,
               "\n\t      (illegal prefix length)"),
        target("target longer than 64 bits", concat({{97}, as65000, bytes(9, 0)}), v1,
               "\n\t      (illegal prefix length)"),
    });
}

TEST(bgp_nlri, layer2_vpn)
{
    const bytes rd = rd_65000_100();
    const bytes fixed = concat({rd, from_hex("00 01 00 00 00 3e 80")});
    const std::string fixed_text =
        "\n\t      RD: " + rd_65000_100_text + ", CE-ID: 1, Label-Block Offset: 0, Label Base 1000";
    const auto vpls = [](const char* what, const bytes& nlri, const std::string& text) {
        return reach_case{what, 25, 65, ipv4_next_hop, nlri, "VPLS (25), SAFI: VPLS (65)", "192.0.2.1", text};
    };
    run_reach_cases({
        vpls("BGP next hop form", concat({be16(12), rd, ipv4_next_hop}),
             "\n\t      RD: " + rd_65000_100_text + ", BGPNH: 192.0.2.1"),
        vpls("circuit status vector", concat({be16(20), fixed, from_hex("01 00 10 ab cd")}),
             fixed_text + "\n\t\tcircuit status vector (1) length: 16: 0xabcd"),
        vpls("one byte left over", concat({be16(21), fixed, from_hex("01 00 10 ab cd ee")}),
             fixed_text + "\n\t\tcircuit status vector (1) length: 16: 0xabcd\n\t\tran past the end"),
        {"layer-2 VPN family", 196, 128, ipv4_next_hop, concat({be16(19), fixed, from_hex("02 00 08 ff")}),
         "Layer-2 VPN (196), SAFI: labeled VPN Unicast (128)", "192.0.2.1",
         fixed_text + "\n\t\tunknown TLV #2, length: 8"},
        vpls("vector longer than the NLRI", concat({be16(19), fixed, from_hex("01 00 10 ab")}),
             fixed_text + "\n\t\tcircuit status vector (1) length: 16: 0xab (ran past the end)"),
        vpls("TLV longer than the NLRI", concat({be16(19), fixed, from_hex("05 00 10 ab")}),
             fixed_text + "\n\t\tunknown TLV #5, length: 16 (ran past the end)"),
    });

    // Fixed parts of 13 to 17 bytes are not an NLRI form: the list ends.
    const bytes cut = reach(25, 65, ipv4_next_hop, concat({be16(15), rd, from_hex("00 01 00 00 00 3e 80")}));
    EXPECT_EQ(run_bgp({"length 15", update({}, cut), v1}),
              ": BGP" + update_line({}, cut) + reach_text(cut, "VPLS (25), SAFI: VPLS (65)", "192.0.2.1", 4) +
                  "\n\t    (illegal length)");
}
