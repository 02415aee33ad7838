#include "dissect/core/unwind.h"
#include "dissect/routing/hncp.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::run;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

// Type, length, value and the padding to a multiple of 4.
bytes tlv(uint16_t type, const bytes& value)
{
    bytes t = concat({bytes{static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type),
                            static_cast<uint8_t>(value.size() >> 8), static_cast<uint8_t>(value.size())},
                      value});
    t.resize((t.size() + 3) & ~size_t{3}, 0);
    return t;
}

bytes tlv(uint16_t type, const std::string& hex)
{
    return tlv(type, from_hex(hex));
}

bytes v4_mapped(const std::string& dotted)
{
    return concat({from_hex("00000000 00000000 0000ffff"), frames::ipv4_address(dotted)});
}

const bytes network_state = tlv(4, "0102030405060708");
const bytes peer = tlv(8, "0a0b0c0d 00000001 00000002");
const bytes keep_alive = tlv(9, "00000001 00004e20");
const bytes node_state_fixed = from_hex("01020304 00000007 00000bb8 1112131415161718");
const bytes node_state = tlv(5, concat({node_state_fixed, peer, peer, keep_alive}));

const std::string network_state_text = "\n\tNetwork state (12) hash: 0102030405060708";
const std::string node_state_text = "\n\tNode state (68) NID: 01:02:03:04 seqno: 7 3.000s hash: 1112131415161718";
const std::string peer_text = "Peer (16) Peer-NID: 0a:0b:0c:0d Peer-EPID: 00000001 Local-EPID: 00000002";

dissect_test::options all_levels()
{
    return verbosity(3);
}

// External-Connection TLVs nested `depth` deep, the innermost empty.
bytes nested_connections(int depth)
{
    bytes inner;
    for (int i = 0; i < depth; ++i)
        inner = tlv(33, inner);
    return inner;
}

} // namespace

TEST(hncp, levels_in_full_and_compact)
{
    const bytes state = concat({network_state, node_state, node_state, node_state});
    run(hncp_print,
        {
            {"without -v the top level is compact", state, "hncp (216) Network state, Node state (x3)"},
            {"-v: nested TLVs compact on their own line", concat({network_state, node_state}),
             "hncp (80)" + network_state_text + node_state_text + "\n\t\tPeer (x2), Keep-alive interval", verbosity(1)},
            {"-vvv: every level in full", concat({network_state, node_state}),
             "hncp (80)" + network_state_text + node_state_text + "\n\t\t" + peer_text + "\n\t\t" + peer_text +
                 "\n\t\tKeep-alive interval (12) EPID: 00000001 Interval: 20.000s",
             all_levels()},
            {"kinds without their own name", concat({tlv(6, ""), tlv(700, ""), tlv(800, ""), tlv(100, ""), tlv(0, "")}),
             "hncp (20)\n\tFuture use: type=6 (4)\n\tFuture use: type=700 (4)\n\tPrivate use: type=800 (4)"
             "\n\tUnassigned: type=100 (4)\n\tReserved: type=0 (4)",
             verbosity(1)},
            {"kinds in compact form count together", concat({tlv(6, ""), tlv(7, ""), tlv(100, "")}),
             "hncp (12) Future use (x2), Unassigned"},
        });
}

TEST(hncp, values)
{
    const bytes fingerprint = from_hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const std::string fingerprint_text = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    run(hncp_print,
        {
            {"node TLVs", concat({tlv(1, ""), tlv(2, "01020304"), tlv(3, "01020304 00000005"), peer, keep_alive}),
             "hncp (52)\n\tRequest network state (4)\n\tRequest node state (8) NID: 01:02:03:04"
             "\n\tNode endpoint (12) NID: 01:02:03:04 EPID: 00000005\n\t" +
                 peer_text + "\n\tKeep-alive interval (12) EPID: 00000001 Interval: 20.000s",
             verbosity(1)},
            {"values that break their length rule",
             concat({tlv(1, "00000000"), tlv(2, "01"), tlv(4, "01"), tlv(5, "01020304"), tlv(10, "01")}),
             "hncp (40)\n\tRequest network state (8) (invalid)\n\tRequest node state (5) (invalid)"
             "\n\tNetwork state (5) (invalid)\n\tNode state (8) (invalid)\n\tTrust-Verdict (5) (invalid)",
             verbosity(1)},
            {"trust verdict, version and PSK",
             concat({tlv(10, concat({from_hex("01 000000"), fingerprint, frames::text("node")})),
                     tlv(32, concat({from_hex("0000 1234"), frames::text("hnetd/1")})), tlv(42, fingerprint)}),
             "hncp (96)\n\tTrust-Verdict (44) Verdict: 1 Fingerprint: " + fingerprint_text +
                 " Common Name: node\n\tHNCP-Version (15) M: 1 P: 2 H: 3 L: 4 User-agent: hnetd/1\n\tManaged-PSK (36) "
                 "PSK: " +
                 fingerprint_text,
             verbosity(1)},
            {"IPv4 assigned prefix of length 120",
             tlv(35, concat({from_hex("00000001 0f 78"), from_hex("00000000 00000000 0000ffff"), from_hex("c00002")})),
             "hncp (28)\n\tAssigned-Prefix (25) EPID: 00000001 Prty: 15 Prefix: 192.0.2.0/24", verbosity(1)},
            {"IPv6 delegated prefix with nested DHCPv6 data",
             tlv(34, concat({from_hex("00002710 00001388 30 20010db80001 00"),
                             tlv(38, concat({from_hex("0017 0010"), frames::ipv6_address("2001:db8::53")}))})),
             "hncp (44)\n\tDelegated-Prefix (44) VLSO: 10.000s PLSO: 5.000s Prefix: 2001:db8:1::/48"
             "\n\t\tDHCPv6-Data (24)\n\t\t\tDNS-server (20) 2001:db8::53",
             all_levels()},
            {"delegated prefix length above 128", tlv(34, "00002710 00001388 c8 00"),
             "hncp (16)\n\tDelegated-Prefix (14) VLSO: 10.000s PLSO: 5.000s Prefix: (length is invalid)", verbosity(1)},
            {"assigned prefix longer than its value", tlv(35, "00000001 00 40 2001"),
             "hncp (12)\n\tAssigned-Prefix (12) EPID: 00000001 Prty: 0 Prefix:  (invalid)", verbosity(1)},
            {"node address and zone",
             concat(
                 {tlv(36, concat({from_hex("00000002"), v4_mapped("192.0.2.9")})),
                  tlv(39, concat({v4_mapped("192.0.2.53"), from_hex("05 03"), frames::text("lab"), from_hex("00")}))}),
             "hncp (52)\n\tNode-Address (24) EPID: 00000002 IP Address: 192.0.2.9"
             "\n\tDNS-Delegated-Zone (26) IP-Address: 192.0.2.53 l-s lab",
             verbosity(1)},
            {"a zone whose name runs past its value",
             tlv(39, concat({v4_mapped("192.0.2.53"), from_hex("05 03"), frames::text("lab")})),
             "hncp (28)\n\tDNS-Delegated-Zone (25) IP-Address: 192.0.2.53 l-s lab (invalid)", verbosity(1)},
            {"domain names",
             concat({tlv(40, concat({from_hex("04"), frames::text("home"), from_hex("04"), frames::text("arpa"),
                                     from_hex("00")})),
                     tlv(40, concat({from_hex("04"), frames::text("home")}))}),
             "hncp (28)\n\tDomain-Name (15) Domain: home.arpa\n\tDomain-Name (9) Domain: home (invalid)", verbosity(1)},
            {"node name",
             tlv(41, concat({frames::ipv6_address("2001:db8::1"), from_hex("06"), frames::text("router")})),
             "hncp (28)\n\tNode-Name (27) IP-Address: 2001:db8::1 Name: \"router\"", verbosity(1)},
            {"node name of 64 bytes still has its nested TLVs",
             tlv(41, concat({frames::ipv6_address("2001:db8::1"), from_hex("40"), bytes(64, 'a'), from_hex("000000"),
                             tlv(1, "")})),
             "hncp (92)\n\tNode-Name (92) IP-Address: 2001:db8::1 Name:  (invalid)\n\t\tRequest network state (4)",
             all_levels()},
            {"prefix policies",
             concat({tlv(43, "00"), tlv(43, "30 20010db80000"), tlv(43, "81 036c616200"), tlv(43, "82 616263"),
                     tlv(43, "83"), tlv(43, "c8"), tlv(43, "00 00")}),
             "hncp (64)\n\tPrefix-Policy (5) type: Internet connectivity\n\tPrefix-Policy (11) type: Dest-Prefix: "
             "2001:db8::/48\n\tPrefix-Policy (10) type: DNS domain: lab\n\tPrefix-Policy (8) type: Opaque UTF-8: abc"
             "\n\tPrefix-Policy (5) type: Restrictive assignment\n\tPrefix-Policy (5) type: Unknown (200)"
             "\n\tPrefix-Policy (6) type:  (invalid)",
             verbosity(1)},
        });
}

TEST(hncp, dhcp_options)
{
    const bytes search = concat({from_hex("07"), frames::text("example"), from_hex("03"), frames::text("com"),
                                 from_hex("00 03"), frames::text("lab"), from_hex("c0 00")});
    run(hncp_print,
        {
            {"DHCPv4 search list with compression inside the option, NTP servers",
             tlv(37, concat({from_hex("77 13"), search, from_hex("2a 08 c0000201 c0000202")})),
             "hncp (36)\n\tDHCPv4-Data (35)\n\t\tDNS-search (21) example.com. lab.example.com."
             "\n\t\tNTP-server (10) 192.0.2.1 192.0.2.2",
             verbosity(1)},
            {"a pointer that does not lead back is bad", tlv(37, "77 06 036c6162 c010"),
             "hncp (12)\n\tDHCPv4-Data (12)\n\t\tDNS-search (8) lab.<BAD PTR> (invalid)", verbosity(1)},
            {"a name running past its option ends there",
             concat({tlv(37, "77 03 036c61 06 04 c0000201"), network_state}),
             "hncp (28)\n\tDHCPv4-Data (15)\n\t\tDNS-search (5) la (invalid)", verbosity(1)},
            {"DNS server of length 5 ends the level", concat({tlv(37, "06 05 c0000235 00"), network_state}),
             "hncp (24)\n\tDHCPv4-Data (11)\n\t\tDNS-server (7) (invalid)", verbosity(1)},
            {"unknown DHCPv4 option", tlv(37, "01 01 00"), "hncp (8)\n\tDHCPv4-Data (7)\n\t\tUnknown (3)",
             verbosity(1)},
            {"DHCPv6 search list and SNTP servers, then a bad server list and the level goes on",
             concat({tlv(38, concat({from_hex("0018 0009 036c6162 036f7267 00 001f 0010"),
                                     frames::ipv6_address("2001:db8::7b")})),
                     tlv(38, "0017 0004 20010db8"), network_state}),
             "hncp (64)\n\tDHCPv6-Data (37)\n\t\tDNS-search-list (13) lab.org.\n\t\tSNTP-servers (20) 2001:db8::7b"
             "\n\tDHCPv6-Data (12)\n\t\tDNS-server (8) (invalid)" +
                 network_state_text,
             verbosity(1)},
        });
}

TEST(hncp, tlvs_that_do_not_fit)
{
    const bytes overrun = tlv(5, concat({node_state_fixed, from_hex("0008 0010 00000000")}));
    run(hncp_print,
        {
            {"nested TLV running past its parent, compact", concat({overrun, network_state}),
             "hncp (44)\n\tNode state (32) NID: 01:02:03:04 seqno: 7 3.000s hash: 1112131415161718 (invalid)" +
                 network_state_text,
             verbosity(1)},
            {"nested TLV running past its parent, in full", concat({overrun, network_state}),
             "hncp (44)\n\tNode state (32) NID: 01:02:03:04 seqno: 7 3.000s hash: 1112131415161718\n\t\t (invalid)" +
                 network_state_text,
             all_levels()},
            {"nested TLV past its parent at the end of the packet is invalid, not cut", overrun,
             "hncp (32)\n\tNode state (32) NID: 01:02:03:04 seqno: 7 3.000s hash: 1112131415161718\n\t\t (invalid)",
             all_levels()},
            {"TLV running past the packet drops the pending run",
             concat({network_state, network_state}),
             "hncp (20) (invalid)",
             {},
             {},
             20},
            {"TLV running past the packet in full form",
             concat({network_state, network_state}),
             "hncp (20)" + network_state_text + "\n\t (invalid)",
             verbosity(1),
             {},
             20},
            {"header shorter than 4 bytes",
             concat({network_state, from_hex("0004 0000")}),
             "hncp (14) (invalid)",
             {},
             {},
             14},
            {"value not captured drops the pending run",
             concat({network_state, network_state}),
             "hncp (24) [|hncp]",
             {},
             20},
            {"value not captured in full form", concat({network_state, network_state}),
             "hncp (24)" + network_state_text + "\n\t [|hncp]", verbosity(1), 20},
        });
}

TEST(hncp, deep_nesting_ends_at_the_limit)
{
    const bytes packet = nested_connections(1000);
    std::string expected = "hncp (4000)";
    for (int level = 1; level <= maximum_nesting_depth; ++level)
        expected += "\n" + std::string(static_cast<size_t>(level), '\t') + "External-Connection (" +
                    std::to_string(4000 - 4 * (level - 1)) + ")";
    expected += " [|hncp]";
    run(hncp_print, {
                        {"in full it stops at the nesting limit", packet, expected, all_levels()},
                        {"compact levels do not descend", packet, "hncp (4000) External-Connection"},
                        {"-v descends one compact level", packet,
                         "hncp (4000)\n\tExternal-Connection (4000)\n\t\tExternal-Connection", verbosity(1)},
                    });
}

TEST(hncp, from_udp)
{
    dissect_test::options o = all_levels();
    dissect_test::runner r(o);
    const bytes frame = frames::ethernet(
        {.type = 0x86dd},
        frames::ipv6({.destination = "ff02::11", .hop_limit = 1},
                     frames::udp({.source_port = 8231, .destination_port = 8231}, nested_connections(200))));
    const std::string text = r.dissect({frame});
    EXPECT_NE(text.find("hncp (800)"), std::string::npos);
    ASSERT_GE(text.size(), 9u);
    EXPECT_EQ(text.substr(text.size() - 9), " [|hncp]\n");
}

// A first fragment's end is where the capture of the datagram ends.
TEST(hncp, in_a_first_fragment)
{
    const frames::udp_fields ports{.source_port = 8231, .destination_port = 8231};
    const bytes state = concat({network_state, network_state});
    dissect_test::run_cases({
        {"IPv4, a value cut",
         {frames::udp_first_fragment(ports, state, 20)},
         {},
         "IP 192.0.2.1.8231 > 192.0.2.2.8231: hncp (24) [|hncp]\n"},
        {"IPv6, a value cut in full form",
         {frames::udp_first_fragment(ports, state, 20, true)},
         verbosity(1),
         "IP6 (hlim 64, next-header Fragment (44) payload length: 36) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|28) 8231 > 8231: hncp (24)\n\tNetwork state (12) hash: 0102030405060708\n\t [|hncp]\n"},
    });
}
