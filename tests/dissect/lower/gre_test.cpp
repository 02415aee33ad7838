#include <gtest/gtest.h>

#include "dissect/core/context.h"
#include "dissect/core/ip.h"
#include "dissect/lower/gre.h"
#include "dissect/lower/ppp.h"
#include "tests/dissect/lower/tunnel_test.h"

using dissect_test::runner;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using tunnel_test::printer_case;

namespace
{

void run_gre_cases(const std::vector<printer_case>& cases)
{
    tunnel_test::run_printer_cases(cases, gre_print);
}

std::string length_text(const bytes& packet)
{
    return ", length " + std::to_string(packet.size());
}

size_t count_of(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(gre, version_0_header)
{
    const bytes ip4 = tunnel_test::inner_ipv4();
    const std::string ip4_text = tunnel_test::inner_text(ip4, ip_print);
    const std::string ip4_text_v = tunnel_test::inner_text(ip4, ip_print, {.verbose = 1});
    const std::string ip4_text_e = tunnel_test::inner_text(ip4, ip_print, {.print_link_header = 1});
    const bytes ether = tunnel_test::inner_ethernet();
    const std::string ether_text = tunnel_test::inner_ether_text(ether);
    const bytes plain = concat({from_hex("0000 0800"), ip4});
    const bytes checksum = from_hex("8000 1234 abcd 0010");
    const bytes key_seq = from_hex("3000 1234 0000abcd 00000007");
    const bytes bridged = concat({from_hex("0000 6558"), ether});
    run_gre_cases({
        {"IPv4 payload", plain, {}, "GREv0" + length_text(plain) + ": " + ip4_text},
        {"-v", plain, {.verbose = 1}, "GREv0, Flags [none]" + length_text(plain) + "\n\t" + ip4_text_v},
        {"-e names the protocol type",
         plain,
         {.print_link_header = 1},
         "GREv0, proto IPv4 (0x0800)" + length_text(plain) + ": " + ip4_text_e},
        {"checksum: only the offset without -v", checksum, {}, "GREv0, off 0x10, length 8: gre-proto-0x1234"},
        {"checksum under -v",
         checksum,
         {.verbose = 1},
         "GREv0, Flags [checksum present], sum 0xabcd, off 0x10, length 8\n\tgre-proto-0x1234"},
        {"key before sequence number",
         key_seq,
         {.verbose = 1, .print_link_header = 1},
         "GREv0, Flags [key present, sequence# present], key=0xabcd, seq 7, proto unknown (0x1234), length 12"
         "\n\tgre-proto-0x1234"},
        {"transparent Ethernet bridging", bridged, {}, "GREv0" + length_text(bridged) + ": " + ether_text},
        {"unknown version", from_hex("0002 0800"), {}, "GREv2 ERROR: unknown-version"},
    });
}

TEST(gre, header_cut_short)
{
    run_gre_cases({
        {"one byte", from_hex("0000 0800"), {}, " [|gre]", std::nullopt, 1},
        {"a 1-byte packet", from_hex("00"), {}, " (invalid)"},
        {"flags captured, length 1", from_hex("0000"), {}, " (invalid)", 1},
        {"no protocol type", from_hex("0000"), {}, "GREv0 (invalid)"},
        {"protocol type not captured", from_hex("0000 0800"), {}, "GREv0 [|gre]", std::nullopt, 2},
        {"protocol type outside the length", from_hex("0000 0800"), {}, "GREv0 (invalid)", 3},
        {"checksum missing", from_hex("8000 0800"), {}, "GREv0 (invalid)"},
        {"offset missing",
         from_hex("8000 0800 0000"),
         {.verbose = 1},
         "GREv0, Flags [checksum present], sum 0x0 (invalid)"},
        {"key not captured", from_hex("2000 0800 0000ab"), {}, "GREv0 [|gre]", 12},
        {"sequence number outside the length",
         from_hex("3000 0800 00000001 00000002"),
         {},
         "GREv0, key=0x1 (invalid)",
         10},
    });
}

TEST(gre, source_routes)
{
    const bytes routes = concat({
        from_hex("4000 1234 0000 0000"),
        from_hex("0800 04 08 0a000001 0a000002"), // the second address is current
        from_hex("0800 06 08 0a000001 0a000002"), // offset not on an address
        from_hex("0800 04 06 0a000001 0a00"),     // length not a whole address
        from_hex("0800 08 08 0a000001 0a000002"), // offset past the list
        from_hex("0000 00 04 01020304"),          // family 0 with a list is no end marker
        from_hex("fffe 02 04 fc00 0001"),
        from_hex("fffe 01 04 fc00 0001"),
        from_hex("0000 00 00"),
    });
    const std::string walked = "GREv0, off 0x0, (rtaf=ip 10.0.0.1 *10.0.0.2), (rtaf=ip, badoffset=6)"
                               ", (rtaf=ip, badlength=6), (rtaf=ip, badoff/len=8/8), (rtaf=0x0)"
                               ", (rtaf=asn fc00 *1), (rtaf=asn, badoffset=1)";
    run_gre_cases({
        {"a walk of good and bad entries", routes, {}, walked + length_text(routes) + ": gre-proto-0x1234"},
        {"addresses not captured",
         from_hex("4000 1234 0000 0000 0800 00 08 0a000001 0a000002 0000 00 00"),
         {},
         "GREv0, off 0x0, (rtaf=ip *10.0.0.1) [|gre]",
         std::nullopt,
         18},
        {"addresses past the packet",
         from_hex("4000 1234 0000 0000 0800 00 08 0a000001 0a00"),
         {},
         "GREv0, off 0x0, (rtaf=ip *10.0.0.1) (invalid)"},
        {"list longer than the packet",
         from_hex("4000 1234 0000 0000 0001 00 08 0a000001"),
         {},
         "GREv0, off 0x0, (rtaf=0x1) (invalid)"},
        {"no end marker",
         from_hex("4000 1234 0000 0000 0001 00 04 0a000001"),
         {},
         "GREv0, off 0x0, (rtaf=0x1) (invalid)"},
    });
}

// Through a whole frame the datagram's end is declared: a list that crosses
// it is malformed, and only bytes the capture lacks are marked.
TEST(gre, source_routes_in_a_frame)
{
    const bytes crossing = from_hex("4000 1234 0000 0000 0800 00 08 0a000001 0a00");
    const bytes routes = from_hex("4000 1234 0000 0000 0800 00 08 0a000001 0a000002 0000 00 00");
    const std::string head = "IP 192.0.2.1 > 192.0.2.2: GREv0, off 0x0, (rtaf=ip *10.0.0.1)";
    dissect_test::run_cases({
        {"a list crossing the datagram",
         {frames::ethernet({}, frames::ipv4({.protocol = 47}, crossing))},
         {},
         head + " (invalid)\n"},
        {"a list cut by the capture",
         {frames::ethernet({}, frames::ipv4({.protocol = 47}, routes)), 1, 14 + 20 + 18},
         {},
         head + " [|gre]\n"},
        {"a list crossing the datagram, the capture cut inside it",
         {frames::ethernet({}, frames::ipv4({.protocol = 47}, crossing)), 1, 14 + 20 + 14},
         {},
         "IP 192.0.2.1 > 192.0.2.2: GREv0, off 0x0, (rtaf=ip) (invalid)\n"},
    });
}

TEST(gre, version_1)
{
    const bytes ppp = from_hex("ff03 0021 45");
    std::string ppp_text;
    {
        runner r;
        ppp_text = r.call(ppp, [&](dissect_context* ctx, const uint8_t* p) {
            ppp_print(ctx, {p, static_cast<uint32_t>(ppp.size())});
        });
    }
    const bytes with_payload = concat({from_hex("3001 880b 0005 0007 00000009"), ppp});
    run_gre_cases({
        {"call and sequence number, then PPP",
         with_payload,
         {},
         "GREv1, call 7, seq 9" + length_text(with_payload) + ": " + ppp_text},
        {"-v",
         with_payload,
         {.verbose = 1},
         "GREv1, Flags [key present, sequence# present], call 7, seq 9" + length_text(with_payload) + "\n\t" +
             ppp_text},
        {"bare acknowledgement",
         from_hex("2081 880b 0000 0007 00000003"),
         {},
         "GREv1, call 7, ack 3, no-payload, length 12"},
        {"-e",
         from_hex("2081 880b 0000 0007 00000003"),
         {.print_link_header = 1},
         "GREv1, call 7, ack 3, no-payload, proto PPP (0x880b), length 12"},
        {"not PPP", from_hex("1001 0800 00000001"), {}, "GREv1, seq 1, length 8: gre-proto-0x800"},
        {"acknowledgement cut", from_hex("2081 880b 0000 0007 00000003"), {}, "GREv1, call 7 [|gre]", std::nullopt, 10},
        {"acknowledgement past the packet", from_hex("2081 880b 0000 0007 0000"), {}, "GREv1, call 7 (invalid)"},
    });
}

TEST(gre, nested_tunnels_end_as_truncated)
{
    // IPv4 carrying GRE carrying MPLS carrying IPv4 ... far beyond the depth limit.
    bytes packet = tunnel_test::inner_ipv4();
    for (int i = 0; i < 40; ++i)
        packet = frames::ipv4({.protocol = 47}, concat({from_hex("0000 8847 00000140"), packet}));
    runner r;
    const std::string out = r.dissect({frames::ethernet({}, packet)});
    // Ethernet, then IPv4, GRE and MPLS in turn: the GRE at depth 33 unwinds.
    EXPECT_EQ(count_of(out, "GREv0"), 10u) << out;
    EXPECT_EQ(count_of(out, "MPLS"), 10u) << out;
    EXPECT_TRUE(out.ends_with(" [|ip]\n")) << out;
}
