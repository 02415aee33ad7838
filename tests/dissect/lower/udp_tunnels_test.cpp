#include <gtest/gtest.h>

#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/packet_types.h"
#include "dissect/core/span.h"
#include "dissect/lower/udp_tunnels.h"
#include "tests/dissect/lower/tunnel_test.h"

using dissect_test::options;
using dissect_test::runner;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using tunnel_test::printer_case;

namespace
{

using printer_function = void (*)(dissect_context*, pdu_span);

void run_with(printer_function print, const std::vector<printer_case>& cases)
{
    tunnel_test::run_printer_cases(cases, print);
}

const bytes ether = tunnel_test::inner_ethernet();
const bytes ip4 = tunnel_test::inner_ipv4();
const bytes ip6 = tunnel_test::inner_ipv6();

} // namespace

TEST(udp_tunnels, vxlan)
{
    const std::string ether_text = tunnel_test::inner_ether_text(ether);
    const bytes header = from_hex("08 000000 000064 00");
    run_with(vxlan_print,
             {
                 {"inner frame", concat({header, ether}), {}, "VXLAN, flags [I] (0x08), vni 100\n" + ether_text},
                 {"I bit clear",
                  concat({from_hex("00 000000 ffffff 00"), ether}),
                  {},
                  "VXLAN, flags [invalid] (0x00), vni 16777215\n" + ether_text},
                 {"7 bytes", from_hex("08 000000 000064"), {}, "VXLAN (invalid)"},
                 {"last header byte not captured",
                  concat({header, ether}),
                  {},
                  "VXLAN, flags [I] (0x08), vni 100\n [|vxlan]",
                  std::nullopt,
                  7},
             });
}

TEST(udp_tunnels, vxlan_gpe)
{
    const std::string ip4_text = tunnel_test::inner_text(ip4, ip_print);
    const std::string ip4_text_v = tunnel_test::inner_text(ip4, ip_print, {.verbose = 1});
    const std::string ip6_text = tunnel_test::inner_text(ip6, ip6_print);
    const std::string ether_text = tunnel_test::inner_ether_text(ether);
    run_with(vxlan_gpe_print, {
                                  {"IPv4",
                                   concat({from_hex("0c 0000 01 0000c8 00"), ip4}),
                                   {},
                                   "VXLAN-GPE, flags [IP], vni 200: " + ip4_text},
                                  {"-v",
                                   concat({from_hex("0c 0000 01 0000c8 00"), ip4}),
                                   {.verbose = 1},
                                   "VXLAN-GPE, flags [IP], vni 200\n    " + ip4_text_v},
                                  {"IPv6",
                                   concat({from_hex("0f 0000 02 000001 00"), ip6}),
                                   {},
                                   "VXLAN-GPE, flags [IPBO], vni 1: " + ip6_text},
                                  {"Ethernet",
                                   concat({from_hex("00 0000 03 000001 00"), ether}),
                                   {},
                                   "VXLAN-GPE, flags [none], vni 1: " + ether_text},
                                  {"unknown next protocol",
                                   from_hex("00 0000 05 000001 00"),
                                   {},
                                   "VXLAN-GPE, flags [none], vni 1: ERROR: unknown-next-protocol (invalid)"},
                                  {"7 bytes", from_hex("00 0000 05 000001"), {}, "VXLAN-GPE,  (len 7 < 8) (invalid)"},
                                  {"last header byte not captured",
                                   from_hex("00 0000 05 000001 00"),
                                   {},
                                   "VXLAN-GPE, flags [none],  [|vxlan_gpe]",
                                   std::nullopt,
                                   7},
                              });
}

TEST(udp_tunnels, geneve)
{
    const bytes options_and_frame = concat({
        from_hex("03 40 6558 000064 00"),
        from_hex("0102 80 01 deadbeef"), // critical, one data word
        from_hex("ffff 05 00"),
        ether,
    });
    const std::string opts = "class Open Virtual Networking (OVN) (0x102) type 0x80(C) len 8"
                             ", class Experimental (0xffff) type 0x5 len 4";
    const std::string opts_vv = "class Open Virtual Networking (OVN) (0x102) type 0x80(C) len 8 data deadbeef"
                                ", class Experimental (0xffff) type 0x5 len 4";
    const std::string ether_text = tunnel_test::inner_ether_text(ether);
    const std::string ether_text_v = tunnel_test::inner_ether_text(ether, {.verbose = 1});
    const std::string ether_text_vv = tunnel_test::inner_ether_text(ether, {.verbose = 2});
    const std::string ip4_text_e = tunnel_test::inner_text(ip4, ip_print, {.print_link_header = 1});
    run_with(geneve_print,
             {
                 {"options counted without -v",
                  options_and_frame,
                  {},
                  "Geneve, Flags [C], vni 0x64, options [12 bytes]: " + ether_text},
                 {"-v names the options",
                  options_and_frame,
                  {.verbose = 1},
                  "Geneve, Flags [C], vni 0x64, options [" + opts + "]\n\t" + ether_text_v},
                 {"-vv adds their data",
                  options_and_frame,
                  {.verbose = 2},
                  "Geneve, Flags [C], vni 0x64, options [" + opts_vv + "]\n\t" + ether_text_vv},
                 {"IPv4 through the ethertype printer, reserved byte and -e",
                  concat({from_hex("00 00 0800 000001 07"), ip4}),
                  {.print_link_header = 1},
                  "Geneve, Flags [none], vni 0x1, rsvd 0x7, proto IPv4 (0x0800): " + ip4_text_e},
                 {"ARP of no known operation: its dump runs to the capture's end, past the length handed on",
                  from_hex("00 00 0806 000001 00  0001 0800 0604 0063 0000 0000 0000 0a00 0001 0000 0000 0000 0a00"
                           "0002  5452 4149 4c49 4e47"),
                  {},
                  "Geneve, Flags [none], vni 0x1: ARP, Unknown (99) "
                  "\n\t0x0000:  0001 0800 0604 0063 0000 0000 0000 0a00  .......c........"
                  "\n\t0x0010:  0001 0000 0000 0000 0a00 0002 5452 4149  ............TRAI"
                  "\n\t0x0020:  4c49 4e47                                LING",
                  36},
                 {"unknown protocol type",
                  from_hex("00 81 1234 000001 00"),
                  {},
                  "Geneve, Flags [OR6], vni 0x1: geneve-proto-0x1234"},
                 {"option longer than the option area",
                  from_hex("01 00 1234 000001 00 0000 00 01"),
                  {.verbose = 1},
                  "Geneve, Flags [none], vni 0x1, options [class Standard (0x0) type 0x0 len 8 [bad length]]\n\t"
                  "geneve-proto-0x1234"},
                 {"version 1", from_hex("40 00 6558 000001 00"), {}, "Geneve ERROR: unknown-version 1"},
                 {"options beyond the length",
                  from_hex("02 00 6558 000064 00 00000000"),
                  {},
                  "Geneve, Flags [none], vni 0x64 truncated-geneve - 4 bytes missing"},
                 {"7 bytes", from_hex("00 00 6558 000064"), {}, "Geneve [length 7 < 8] (invalid)"},
                 {"header not captured", from_hex("00 00 6558 000064 00"), {}, "Geneve [|geneve]", 16, 6},
                 {"options not captured",
                  from_hex("01 00 6558 000000 00 0000"),
                  {},
                  "Geneve, Flags [none], vni 0x0 [|geneve]",
                  16},
             });
}

TEST(udp_tunnels, otv)
{
    const std::string ether_text = tunnel_test::inner_ether_text(ether);
    run_with(
        otv_print,
        {
            {"inner frame",
             concat({from_hex("08 000005 000006 00"), ether}),
             {},
             "OTV, flags [I] (0x08), overlay 5, instance 6\n" + ether_text},
            {"I bit clear",
             concat({from_hex("00 000005 000006 00"), ether}),
             {},
             "OTV, flags [.] (0x00), overlay 5, instance 6\n" + ether_text},
            {"4 bytes", from_hex("08 000005"), {}, "OTV, [length 4 < 8] (invalid)"},
            {"4 bytes, 2 captured", from_hex("08 000005"), {}, "OTV, [length 4 < 8] (invalid) [|otv]", std::nullopt, 2},
            {"last header byte not captured",
             from_hex("08 000005 000006 00"),
             {},
             "OTV, flags [I] (0x08), overlay 5, instance 6\n [|otv]",
             20,
             7},
        });
}

TEST(udp_tunnels, bcm_li)
{
    const std::string ip4_text = tunnel_test::inner_text(ip4, ip_print);
    const std::string ip4_text_v = tunnel_test::inner_text(ip4, ip_print, {.verbose = 1});
    const std::string ether_text_v = tunnel_test::inner_ether_text(ether, {.verbose = 1});
    // direction << 29 | type << 25 | subtype << 22 | id
    const bytes ingress_ipv4 = concat({from_hex("6ac01234"), ip4});
    const std::string ingress_line = "BCM-LI-SHIM: direction ingress, pkt-type ipv4, pkt-subtype untagged, li-id 4660";
    run_with(
        bcm_li_print,
        {
            {"shim line only without -v", ingress_ipv4, {}, ingress_line},
            {"-v prints the payload", ingress_ipv4, {.verbose = 1}, "\n    " + ingress_line + "\n    " + ip4_text_v},
            {"undecided over IPv4",
             concat({from_hex("48400007"), ip4}),
             {.verbose = 1},
             "\n    BCM-LI-SHIM: direction egress, pkt-type undecided, pkt-subtype single VLAN tag, li-id 7\n    " +
                 ip4_text_v},
            {"undecided over something else",
             from_hex("48400007 00"),
             {.verbose = 1},
             "\n    BCM-LI-SHIM: direction egress, pkt-type undecided, pkt-subtype single VLAN tag, li-id 7\n    "
             "unknown payload"},
            {"Ethernet",
             concat({from_hex("0e000000"), ether}),
             {.verbose = 1},
             "\n    BCM-LI-SHIM: direction unknown, pkt-type ethernet, pkt-subtype unknown, li-id 0\n    " +
                 ether_text_v},
            {"unknown packet type",
             from_hex("20800001"),
             {.verbose = 1},
             "\n    BCM-LI-SHIM: direction unused, pkt-type unknown, pkt-subtype double VLAN tag, li-id 1\n     "
             "(invalid)"},
            {"payload not captured", ingress_ipv4, {}, ingress_line + " [|bcm_li]", std::nullopt, 6},
            {"3 bytes", from_hex("6ac012"), {}, " (length 3 < 4) (invalid)"},
        });
}

TEST(udp_tunnels, reached_through_udp)
{
    const std::string ether_text = tunnel_test::inner_ether_text(ether);
    struct row {
        const char* what;
        uint16_t source_port;
        uint16_t destination_port;
        int packet_type;
        bytes payload;
        std::string text;
    };
    const std::vector<row> rows = {
        {"VXLAN", 1024, 4789, 0, concat({from_hex("08 000000 000064 00"), ether}),
         "VXLAN, flags [I] (0x08), vni 100\n" + ether_text},
        {"-T vxlan", 1024, 9000, PT_VXLAN, concat({from_hex("08 000000 000064 00"), ether}),
         "VXLAN, flags [I] (0x08), vni 100\n" + ether_text},
        {"VXLAN-GPE", 4790, 1024, 0, from_hex("00 0000 05 000001 00"),
         "VXLAN-GPE, flags [none], vni 1: ERROR: unknown-next-protocol (invalid)"},
        {"Geneve", 1024, 6081, 0, from_hex("00 00 1234 000001 00"),
         "Geneve, Flags [none], vni 0x1: geneve-proto-0x1234"},
        {"OTV", 8472, 1024, 0, concat({from_hex("08 000005 000006 00"), ether}),
         "OTV, flags [I] (0x08), overlay 5, instance 6\n" + ether_text},
        {"BCM-LI", 49152, 1024, 0, from_hex("6ac01234"),
         "BCM-LI-SHIM: direction ingress, pkt-type ipv4, pkt-subtype untagged, li-id 4660"},
    };
    for (const row& r : rows) {
        runner run({.packet_type = r.packet_type});
        const bytes frame = frames::ethernet(
            {}, frames::ipv4({}, frames::udp({.source_port = r.source_port, .destination_port = r.destination_port},
                                             r.payload)));
        const std::string out = run.dissect({frame});
        EXPECT_NE(out.find(r.text + "\n"), std::string::npos) << r.what << ": " << out;
    }
}

TEST(udp_tunnels, nested_frames_end_as_truncated)
{
    // Ethernet, IPv4, UDP and VXLAN over and over, far beyond the depth limit.
    bytes frame = ether;
    for (int i = 0; i < 40; ++i) {
        const bytes vxlan = concat({from_hex("08 000000 000001 00"), frame});
        frame = frames::ethernet({}, frames::ipv4({}, frames::udp({.destination_port = 4789}, vxlan)));
    }
    runner r;
    const std::string out = r.dissect({frame});
    // Ethernet, IPv4 and VXLAN each count a level: the VXLAN at depth 33 unwinds.
    size_t headers = 0;
    for (size_t at = out.find("VXLAN,"); at != std::string::npos; at = out.find("VXLAN,", at + 1))
        ++headers;
    EXPECT_EQ(headers, 10u) << out;
    EXPECT_TRUE(out.ends_with(" [|udp]\n")) << out;
}

// A first fragment's end is where the capture of the datagram ends: the inner
// packet it cuts ends with the marker, not as a packet longer than its carrier.
TEST(udp_tunnels, in_a_first_fragment)
{
    const bytes vxlan = concat({from_hex("08 000000 000064 00"), ether});
    const bytes vxlan_gpe = concat({from_hex("0c 0000 01 0000c8 00"), ip4});
    const bytes geneve = concat({from_hex("01 00 6558 000064 00"), from_hex("ffff 05 00"), ether});
    const bytes otv = concat({from_hex("08 000005 000006 00"), ether});
    const bytes mpls = concat({from_hex("00010 1 40"), ip4});
    auto fragment = [](uint16_t port, const bytes& payload, size_t kept, bool ipv6) {
        return frames::udp_first_fragment({.source_port = 1024, .destination_port = port}, payload, kept, ipv6);
    };
    dissect_test::run_cases({
        {"VXLAN, IPv4",
         {fragment(4789, vxlan, 8 + 14 + 10, false)},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.4789: VXLAN, flags [I] (0x08), vni 100\nIP  [|ip]\n"},
        {"VXLAN, IPv6",
         {fragment(4789, vxlan, 8 + 14 + 20, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|50) 1024 > 4789: VXLAN, flags [I] (0x08), vni 100\nIP 198.51.100.1 > "
         "198.51.100.2:  ip-proto-253 4\n"},
        {"VXLAN-GPE, IPv4",
         {fragment(4790, vxlan_gpe, 8 + 10, false)},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.4790: VXLAN-GPE, flags [IP], vni 200: IP  [|ip]\n"},
        {"VXLAN-GPE, IPv6",
         {fragment(4790, vxlan_gpe, 8 + 20, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 44) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|36) 1024 > 4790: VXLAN-GPE, flags [IP], vni 200\n    IP (tos 0x0, ttl 64, id 1, offset 0, "
         "flags [none], proto unknown (253), length 24)\n    198.51.100.1 > 198.51.100.2:  ip-proto-253 4\n"},
        {"Geneve, IPv4",
         {fragment(6081, geneve, 8 + 4 + 14 + 10, false)},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.6081: Geneve, Flags [none], vni 0x64, options [4 bytes]: IP  [|ip]\n"},
        {"Geneve, IPv6, the options cut",
         {fragment(6081, geneve, 10, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 26) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|18) 1024 > 6081: Geneve, Flags [none], vni 0x64 [|geneve]\n"},
        {"OTV, IPv4",
         {fragment(8472, otv, 8 + 14 + 10, false)},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.8472: OTV, flags [I] (0x08), overlay 5, instance 6\nIP  [|ip]\n"},
        {"OTV, IPv6",
         {fragment(8472, otv, 8 + 6, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|22) 1024 > 8472: OTV, flags [I] (0x08), overlay 5, instance 6\n "
         "[|ether]\n"},
        {"MPLS, IPv4",
         {fragment(6635, mpls, 4 + 10, false)},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.6635: MPLS (label 16, tc 0, [S], ttl 64) IP  [|ip]\n"},
        {"MPLS, IPv6",
         {fragment(6635, mpls, 4 + 20, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 40) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|32) 1024 > 6635: MPLS (label 16, tc 0, [S], ttl 64)\n\tIP (tos 0x0, ttl 64, id 1, offset 0, "
         "flags [none], proto unknown (253), length 24)\n    198.51.100.1 > 198.51.100.2:  ip-proto-253 4\n"},
    });
}
