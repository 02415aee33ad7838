#include "tests/dissect/core/icmp6_support.h"

#include "dissect/core/context.h"
#include "dissect/core/icmp6_internal.h"

using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::ipv6_address;
using namespace icmp6_test;

namespace
{

// An offending packet as error messages quote it.
bytes quoted(uint8_t next_header, const bytes& payload, const bytes& extensions = {})
{
    return frames::ipv6({.destination = "2001:db8::53", .next_header = next_header}, payload, extensions);
}

bytes quoted_udp()
{
    return quoted(17, frames::udp({.destination_port = 53}, {}));
}

std::string ok(const std::string& text)
{
    return "[icmp6 sum ok] " + text;
}

} // namespace

TEST(icmp6, echo_and_checksum)
{
    bytes echo = frames::icmp6(128, 0, 0x00010002, {});
    std::string wrong = "[bad icmp6 cksum 0x1234 -> 0x" + hex16(filled_checksum(echo)) + "!] ";
    run_icmp6_cases({
        {"echo request", echo, "ICMP6, echo request, id 1, seq 2, length 8"},
        {"echo reply", frames::icmp6(129, 0, 0x00070009, from_hex("abcd")),
         "ICMP6, echo reply, id 7, seq 9, length 10"},
        {"checksum ok and no trailing length", echo, ok("ICMP6, echo request, id 1, seq 2"), {.verbose = 1}},
        {"wrong checksum before the name",
         echo,
         wrong + "ICMP6, echo request, id 1, seq 2",
         {.verbose = 1},
         {},
         0,
         0x1234},
        {"verified under -K",
         echo,
         wrong + "ICMP6, echo request, id 1, seq 2",
         {.verbose = 1, .no_checksum_verify = 1},
         {},
         0,
         0x1234},
        {"not for fragments", echo, "ICMP6, echo request, id 1, seq 2", {.verbose = 1}, {}, 1, 0x1234},
        {"not when not all captured",
         frames::icmp6(128, 0, 0x00010002, bytes(4)),
         "ICMP6, echo request, id 1, seq 2",
         {.verbose = 1},
         10,
         0,
         0x1234},
        {"length zero", {}, "ICMP6, length 0 (invalid)", {.verbose = 1}},
        {"sequence not captured", echo, "ICMP6, echo request [|icmp6]", {}, 7},
    });
}

TEST(icmp6, error_messages)
{
    bytes code7 = frames::icmp6(1, 7, 0, {});
    bytes unknown = frames::icmp6(250, 0, 0, {});
    auto dump8 = [](uint8_t type, uint8_t code, const bytes& message) {
        char text[64];
        snprintf(text, sizeof text, "\n\t0x0000:  %02x%02x %s 0000 0000", type, code,
                 hex16(filled_checksum(message)).c_str());
        return std::string(text);
    };
    run_icmp6_cases({
        {"no route", frames::icmp6(1, 0, 0, quoted_udp()),
         "ICMP6, destination unreachable, unreachable route 2001:db8::53, length 56"},
        {"prohibited keeps its blank", frames::icmp6(1, 1, 0, quoted_udp()),
         "ICMP6, destination unreachable,  unreachable prohibited 2001:db8::53, length 56"},
        {"beyond scope", frames::icmp6(1, 2, 0, quoted_udp()),
         "ICMP6, destination unreachable, beyond scope 2001:db8::53, source address 2001:db8::1, length 56"},
        {"address", frames::icmp6(1, 3, 0, quoted_udp()),
         "ICMP6, destination unreachable, unreachable address 2001:db8::53, length 56"},
        {"udp port", frames::icmp6(1, 4, 0, quoted_udp()),
         "ICMP6, destination unreachable, unreachable port, 2001:db8::53 udp port 53, length 56"},
        {"tcp port behind a hop-by-hop header",
         frames::icmp6(1, 4, 0, quoted(0, frames::tcp({.destination_port = 80}, {}), from_hex("0600 0104 0000 0000"))),
         "ICMP6, destination unreachable, unreachable port, 2001:db8::53 tcp port 80, length 76"},
        {"udp port behind a first fragment",
         frames::icmp6(1, 4, 0, quoted(44, frames::udp({.destination_port = 53}, {}), from_hex("1100 0001 0000 0001"))),
         "ICMP6, destination unreachable, unreachable port, 2001:db8::53 udp port 53, length 64"},
        {"later fragment has no port",
         frames::icmp6(1, 4, 0, quoted(44, frames::udp({}, {}), from_hex("1100 0008 0000 0001"))),
         "ICMP6, destination unreachable, unreachable port [|icmp6]"},
        {"quoted icmp6 has no port", frames::icmp6(1, 4, 0, quoted(58, frames::icmp6(128, 0, 0, {}))),
         "ICMP6, destination unreachable, unreachable port [|icmp6]"},
        {"quoted port not captured",
         frames::icmp6(1, 4, 0, quoted_udp()),
         "ICMP6, destination unreachable, unreachable port [|icmp6]",
         {},
         51},
        {"unknown code dumped", code7, "ICMP6, destination unreachable, unknown unreach code (7)" + dump8(1, 7, code7)},
        {"unknown code at -v, no trailing length",
         code7,
         ok("ICMP6, destination unreachable, unknown unreach code (7)") + dump8(1, 7, code7),
         {.verbose = 1}},
        {"unknown code at -vv", code7, ok("ICMP6, destination unreachable, unknown unreach code (7)"), {.verbose = 2}},
        {"packet too big", frames::icmp6(2, 0, 1280, quoted_udp()), "ICMP6, packet too big, mtu 1280, length 56"},
        {"hop limit", frames::icmp6(3, 0, 0, quoted_udp()),
         "ICMP6, time exceeded in-transit for 2001:db8::53, length 56"},
        {"reassembly", frames::icmp6(3, 1, 0, quoted_udp()), "ICMP6, time exceeded in-transit (reassembly), length 56"},
        {"time exceeded other code", frames::icmp6(3, 3, 0, quoted_udp()),
         "ICMP6, time exceeded in-transit, unknown code (3), length 56"},
        {"parameter problem", frames::icmp6(4, 1, 40, quoted_udp()),
         "ICMP6, parameter problem, next header - octet 40, length 56"},
        {"header chain", frames::icmp6(4, 3, 6, quoted_udp()),
         "ICMP6, parameter problem, incomplete header chain - octet 6, length 56"},
        {"parameter problem other code", frames::icmp6(4, 9, 6, quoted_udp()),
         "ICMP6, parameter problem, code-#9, length 56"},
        {"parameter problem without the quoted destination",
         frames::icmp6(4, 0, 6, quoted_udp()),
         "ICMP6, parameter problem [|icmp6]",
         {},
         47},
        {"unknown type dumped", unknown, "ICMP6, unknown icmp6 type (250), length 8" + dump8(250, 0, unknown)},
        {"unknown type at -vv", unknown, ok("ICMP6, unknown icmp6 type (250), length 8"), {.verbose = 2}},
    });
}

TEST(icmp6, neighbour_discovery)
{
    bytes source_ll = concat({from_hex("0101"), frames::mac_address("02:00:00:00:00:01")});
    bytes target_ll = concat({from_hex("0201"), frames::mac_address("02:00:00:00:00:02")});
    bytes prefix =
        concat({from_hex("0304 40c0"), be32(2592000), be32(0xffffffff), bytes(4), ipv6_address("2001:db8::")});
    bytes target = ipv6_address("2001:db8::2");
    bytes solicitation = frames::icmp6(135, 0, 0, concat({target, source_ll}));
    bytes advertisement =
        frames::icmp6(134, 0, 64u << 24 | 0xc8u << 16 | 1800, concat({be32(30000), be32(1000), prefix}));
    run_icmp6_cases({
        {"router solicitation", frames::icmp6(133, 0, 0, source_ll), "ICMP6, router solicitation, length 16"},
        {"router solicitation at -v",
         frames::icmp6(133, 0, 0, source_ll),
         ok("ICMP6, router solicitation, length 16"
            "\n\t  source link-address option (1), length 8 (1): 02:00:00:00:00:01"),
         {.verbose = 1}},
        {"router advertisement", advertisement, "ICMP6, router advertisement, length 48"},
        {"router advertisement at -v",
         advertisement,
         ok("ICMP6, router advertisement, length 48"
            "\n\thop limit 64, Flags [managed, other stateful], pref high, router lifetime 1800s, reachable time "
            "30000ms, retrans timer 1000ms"
            "\n\t  prefix info option (3), length 32 (4): 2001:db8::/64, Flags [onlink, auto], valid time 2592000s, "
            "pref. time infinity"),
         {.verbose = 1}},
        {"router advertisement fields not captured",
         advertisement,
         "ICMP6, router advertisement, length 48 [|icmp6]",
         {.verbose = 1},
         12},
        {"neighbour solicitation", solicitation, "ICMP6, neighbor solicitation, who has 2001:db8::2, length 32"},
        {"neighbour solicitation at -v",
         solicitation,
         ok("ICMP6, neighbor solicitation, length 32, who has 2001:db8::2"
            "\n\t  source link-address option (1), length 8 (1): 02:00:00:00:00:01"),
         {.verbose = 1}},
        {"option cut by the capture",
         solicitation,
         "ICMP6, neighbor solicitation, length 32, who has 2001:db8::2 [|icmp6]",
         {.verbose = 1},
         30},
        {"option of length zero",
         frames::icmp6(135, 0, 0, concat({target, from_hex("0100 0000 0000 0000")})),
         ok("ICMP6, neighbor solicitation, length 32, who has 2001:db8::2 (invalid)"),
         {.verbose = 1}},
        {"neighbour advertisement", frames::icmp6(136, 0, 0x60000000, concat({target, target_ll})),
         "ICMP6, neighbor advertisement, tgt is 2001:db8::2, length 32"},
        {"neighbour advertisement at -v",
         frames::icmp6(136, 0, 0xe0000000, concat({target, target_ll})),
         ok("ICMP6, neighbor advertisement, length 32, tgt is 2001:db8::2, Flags [router, solicited, override]"
            "\n\t  destination link-address option (2), length 8 (1): 02:00:00:00:00:02"),
         {.verbose = 1}},
        {"neighbour advertisement without flags",
         frames::icmp6(136, 0, 0, target),
         ok("ICMP6, neighbor advertisement, length 24, tgt is 2001:db8::2, Flags [none]"),
         {.verbose = 1}},
        {"redirect", frames::icmp6(137, 0, 0, concat({ipv6_address("fe80::1"), ipv6_address("2001:db8::99")})),
         "ICMP6, redirect, 2001:db8::99 to fe80::1, length 40"},
        {"redirect at -v with its options",
         frames::icmp6(137, 0, 0, concat({ipv6_address("fe80::1"), ipv6_address("2001:db8::99"), target_ll})),
         ok("ICMP6, redirect, length 48, 2001:db8::99 to fe80::1"
            "\n\t  destination link-address option (2), length 8 (1): 02:00:00:00:00:02"),
         {.verbose = 1}},
    });
}

TEST(icmp6, other_types)
{
    bytes group = ipv6_address("ff02::1:ff00:1");
    run_icmp6_cases({
        {"listener report", frames::icmp6(131, 0, 0, concat({group})),
         "ICMP6, multicast listener reportmax resp delay: 0 addr: ff02::1:ff00:1, length 24"},
        {"listener done", frames::icmp6(132, 0, 0, concat({group})),
         "ICMP6, multicast listener donemax resp delay: 0 addr: ff02::1:ff00:1, length 24"},
        {"version 1 query", frames::icmp6(130, 0, 1000u << 16, bytes(16)),
         "ICMP6, multicast listener querymax resp delay: 1000 addr: ::, length 24"},
        {"query of no known size", frames::icmp6(130, 0, 0, bytes(18)),
         "ICMP6, multicast listener query unknown-version (len 26) , length 26"},
        {"version 2 query", frames::icmp6(130, 0, 0, concat({group, bytes(4)})),
         "ICMP6, multicast listener query v2 [gaddr ff02::1:ff00:1], length 28"},
        {"version 2 report", frames::icmp6(143, 0, 0, {}),
         "ICMP6, multicast listener report v2, 0 group record(s), length 8"},
        {"who are you", frames::icmp6(139, 0, 0, bytes(4)),
         "ICMP6, who-are-you request who-are-you request, length 12"},
        {"home agent request", frames::icmp6(144, 0, 0x12340000, {}),
         "ICMP6, ha discovery request, id 0x1234, length 8"},
        {"home agent reply", frames::icmp6(145, 0, 0x12340000, {}), "ICMP6, ha discovery reply, length 8"},
        {"home agent reply at -v",
         frames::icmp6(145, 0, 0x12340000, concat({ipv6_address("2001:db8::a"), ipv6_address("2001:db8::b")})),
         ok("ICMP6, ha discovery reply, length 40, id 0x1234, 2001:db8::a, 2001:db8::b"),
         {.verbose = 1}},
        {"home agent reply with four bytes after its address",
         frames::icmp6(145, 0, 0x12340000, concat({ipv6_address("2001:db8::a"), bytes(4)})),
         ok("ICMP6, ha discovery reply, length 28, id 0x1234, 2001:db8::a (invalid)"),
         {.verbose = 1}},
        {"mobile router solicitation", frames::icmp6(146, 0, 0x00420000, {}),
         "ICMP6, mobile router solicitation, id 0x0042, length 8"},
        {"mobile router advertisement at -v",
         frames::icmp6(147, 0, 0x0042c000, {}),
         ok("ICMP6, mobile router advertisement, length 8, id 0x0042 MO"),
         {.verbose = 1}},
        {"mobile router advertisement other flag",
         frames::icmp6(147, 0, 0x00424000, {}),
         ok("ICMP6, mobile router advertisement, length 8, id 0x0042 O"),
         {.verbose = 1}},
        {"inverse solicitation", frames::icmp6(141, 0, 0, {}), "ICMP6, inverse neighbor solicitation, length 8"},
        {"mtrace", frames::icmp6(200, 0, 0, {}),
         "ICMP6, mtrace response, length 8\n\t0x0000:  c800 " + hex16(filled_checksum(frames::icmp6(200, 0, 0, {}))) +
             " 0000 0000"},
        {"rpl", frames::icmp6(155, 0, 0, {}), "ICMP6, RPL, (CLR)DODAG Information Solicitation, length 8"},
        {"rpl base shorter than a DIO",
         frames::icmp6(155, 1, 0, {}),
         "[icmp6 sum ok] ICMP6, RPL, (CLR)DODAG Information Object [length 4 < 24] (invalid)",
         {.verbose = 1}},
        {"rpl shorter than its own header in a first fragment",
         from_hex("9b01 00"),
         "ICMP6, RPL, (CLR)DODAG Information Object [|icmp6]",
         {.verbose = 1},
         {},
         1},
    });
}

TEST(icmp6, inner_transport_header)
{
    // A routing header, then an authentication header, then UDP.
    bytes extensions = from_hex("3300 0000 0000 0000"             // routing, 8 bytes, next AH
                                "1101 0000 0000 0000 0000 0000"); // AH, 12 bytes, next UDP
    bytes packet = quoted(43, frames::udp({.destination_port = 4242}, {}), extensions);
    dissect_test::runner r;
    uint32_t protocol = 0;
    const uint8_t* found = nullptr;
    r.call(packet, [&](dissect_context* ctx, const uint8_t* p) {
        found = find_inner_transport_header(ctx, p, &protocol);
        EXPECT_EQ(found, p + 60);
    });
    EXPECT_EQ(protocol, 17u);

    // A header length past the capture is not followed.
    bytes long_header = quoted(0, frames::udp({}, {}), from_hex("11ff 0000 0000 0000"));
    r.call(long_header, [&](dissect_context* ctx, const uint8_t* p) {
        EXPECT_EQ(find_inner_transport_header(ctx, p, &protocol), nullptr);
    });
}

TEST(icmp6, whole_frames)
{
    auto over_ethernet = [](const bytes& message) {
        return frames::ethernet({.type = 0x86dd}, frames::ipv6({.next_header = 58}, message));
    };
    bytes solicitation =
        frames::icmp6(135, 0, 0, concat({ipv6_address("2001:db8::2"), from_hex("0101 0200 0000 0001")}));
    bytes ha_reply =
        frames::icmp6(145, 0, 0x12340000, concat({ipv6_address("2001:db8::a"), ipv6_address("2001:db8::b")}));
    bytes ha_reply_short = frames::icmp6(145, 0, 0x12340000, concat({ipv6_address("2001:db8::a"), bytes(4)}));
    // An error's own 8 bytes must fit; what it quotes after them is only the
    // start of a datagram, so a read past the message's end there is a cut.
    const bytes unreachable = frames::icmp6(1, 4, 0, quoted_udp());
    const bytes alpha_beta =
        concat({from_hex("05"), frames::text("alpha"), from_hex("04"), frames::text("beta"), from_hex("00")});
    const bytes nonce = from_hex("0102 0304 0506 0708");
    const bytes address_query = frames::icmp6(139, 0, 0x00020000, concat({nonce, ipv6_address("2001:db8::1")}));
    const bytes long_address_query = frames::icmp6(139, 0, 0x00020000, concat({nonce, bytes(24)}));
    const bytes name_query = frames::icmp6(139, 1, 0x00020000, concat({nonce, alpha_beta}));
    const bytes name_query_24 = frames::icmp6(139, 1, 0x00020000, concat({nonce, bytes(8, 1)}));
    const bytes name_reply = frames::icmp6(140, 0, 0x00020000, concat({nonce, from_hex("0000 012c"), alpha_beta}));
    const bytes renumbering =
        frames::icmp6(138, 0, 1, concat({bytes(8), {1, 7, 1, 48, 48, 64, 0, 0}, ipv6_address("2001:db8:1::")}));
    const bytes listener_query = frames::icmp6(
        130, 0, 0, concat({ipv6_address("ff02::1:ff00:1"), from_hex("0200 0001"), ipv6_address("2001:db8::1")}));
    const bytes listener_report = frames::icmp6(143, 0, 1, concat({from_hex("0100 0000"), ipv6_address("ff05::2")}));
    const std::string frag = "IP6 2001:db8::1 > 2001:db8::2: frag (0|";
    const bytes quote = quoted_udp();
    const bytes short_quote = frames::icmp6(1, 0, 0, bytes(quote.begin(), quote.begin() + 20));
    const std::string ip6 = "IP6 2001:db8::1 > 2001:db8::2: ";
    const std::string ip6_v = "IP6 (hlim 64, next-header ICMPv6 (58) payload length: ";
    dissect_test::run_cases({
        {"port unreachable of 2 bytes",
         {over_ethernet(from_hex("0104"))},
         {},
         ip6 + "ICMP6, destination unreachable (invalid)\n"},
        {"port unreachable of 6 bytes",
         {over_ethernet(from_hex("0104 0000 0000"))},
         {},
         ip6 + "ICMP6, destination unreachable (invalid)\n"},
        {"the same at -v",
         {over_ethernet(from_hex("0104 0000 0000"))},
         {.verbose = 1},
         ip6_v + "6) 2001:db8::1 > 2001:db8::2: [icmp6 sum ok] ICMP6, destination unreachable (invalid)\n"},
        {"the same in a datagram longer than the frame",
         {frames::ethernet({.type = 0x86dd},
                           frames::ipv6({.next_header = 58, .payload_length = 80}, from_hex("0104 0000 0000")))},
         {},
         "IP6 [header+payload length 120 > length 46] (invalid) 2001:db8::1 > 2001:db8::2: "
         "ICMP6, destination unreachable (invalid)\n"},
        {"the same in a first fragment, which the rest may follow",
         {frames::ethernet({.type = 0x86dd}, frames::ipv6({.next_header = 44}, from_hex("0104 0000 0000"),
                                                          from_hex("3a00 0001 0000 0001")))},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|6) ICMP6, destination unreachable, unreachable port [|icmp6]\n"},
        {"time exceeded of 4 bytes",
         {over_ethernet(from_hex("0301 0000"))},
         {},
         ip6 + "ICMP6, time exceeded in-transit (invalid)\n"},
        {"port unreachable that quotes nothing",
         {over_ethernet(frames::icmp6(1, 4, 0, {}))},
         {},
         ip6 + "ICMP6, destination unreachable, unreachable port [|icmp6]\n"},
        {"the same at -v",
         {over_ethernet(frames::icmp6(1, 4, 0, {}))},
         {.verbose = 1},
         ip6_v + "8) 2001:db8::1 > 2001:db8::2: [icmp6 sum ok] ICMP6, destination unreachable, unreachable port "
                 "[|icmp6]\n"},
        {"parameter problem that quotes nothing",
         {over_ethernet(frames::icmp6(4, 0, 6, {}))},
         {},
         ip6 + "ICMP6, parameter problem [|icmp6]\n"},
        {"no route quoting less than the destination",
         {over_ethernet(short_quote)},
         {},
         ip6 + "ICMP6, destination unreachable, unreachable route [|icmp6]\n"},
        {"port unreachable cut inside its header",
         {over_ethernet(unreachable), 1, 14u + 40 + 6},
         {},
         ip6 + "ICMP6, destination unreachable, unreachable port [|icmp6]\n"},
        {"echo request shorter than its sequence number",
         {over_ethernet(from_hex("8000 0000 0001"))},
         {},
         ip6 + "ICMP6, echo request (invalid)\n"},
        {"packet too big shorter than its mtu",
         {over_ethernet(from_hex("0200 0000 0000"))},
         {},
         ip6 + "ICMP6, packet too big (invalid)\n"},
        {"redirect without its destination",
         {over_ethernet(frames::icmp6(137, 0, 0, ipv6_address("fe80::1")))},
         {},
         ip6 + "ICMP6, redirect (invalid)\n"},
        {"redirect cut inside its destination",
         {over_ethernet(frames::icmp6(137, 0, 0, concat({ipv6_address("fe80::1"), ipv6_address("2001:db8::99")}))), 1,
          14u + 40 + 30},
         {},
         ip6 + "ICMP6, redirect [|icmp6]\n"},
        {"port unreachable whole",
         {over_ethernet(unreachable)},
         {},
         ip6 + "ICMP6, destination unreachable, unreachable port, 2001:db8::53 udp port 53, length 56\n"},
        {"echo request",
         {over_ethernet(frames::icmp6(128, 0, 0x00010002, {}))},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: ICMP6, echo request, id 1, seq 2, length 8\n"},
        {"neighbour solicitation at -v",
         {over_ethernet(solicitation)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header ICMPv6 (58) payload length: 32) 2001:db8::1 > 2001:db8::2: [icmp6 sum ok] "
         "ICMP6, neighbor solicitation, length 32, who has 2001:db8::2\n"
         "\t  source link-address option (1), length 8 (1): 02:00:00:00:00:01\n"},
        {"cut inside an option",
         {over_ethernet(solicitation), 1, 14u + 40 + 30},
         {.verbose = 1},
         "IP6 (hlim 64, next-header ICMPv6 (58) payload length: 32) 2001:db8::1 > 2001:db8::2: "
         "ICMP6, neighbor solicitation, length 32, who has 2001:db8::2 [|icmp6]\n"},
        {"home agent reply with four bytes after its address",
         {over_ethernet(ha_reply_short)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header ICMPv6 (58) payload length: 28) 2001:db8::1 > 2001:db8::2: [icmp6 sum ok] "
         "ICMP6, ha discovery reply, length 28, id 0x1234, 2001:db8::a (invalid)\n"},
        {"home agent reply cut inside an address",
         {over_ethernet(ha_reply), 1, 14u + 40 + 30},
         {.verbose = 1},
         "IP6 (hlim 64, next-header ICMPv6 (58) payload length: 40) 2001:db8::1 > 2001:db8::2: "
         "ICMP6, ha discovery reply, length 40, id 0x1234, 2001:db8::a [|icmp6]\n"},
        // A first fragment's end is where the capture of the message ends.
        {"a first fragment that ends before the message",
         {frames::ip_first_fragment(58, unreachable, 0, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|0)  [|icmp6]\n"},
        {"a first fragment that ends inside an option",
         {frames::ip_first_fragment(58, solicitation, 30, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 38) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|30) "
         "ICMP6, neighbor solicitation, length 30, who has 2001:db8::2 [|icmp6]\n"},
        {"a first fragment that ends inside an address",
         {frames::ip_first_fragment(58, ha_reply, 30, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 38) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|30) "
         "ICMP6, ha discovery reply, length 30, id 0x1234, 2001:db8::a [|icmp6]\n"},
        // Forms and versions told apart by the message's length: it is
        // longer than the fragment, and what it may still hold is cut.
        {"a node information query cut before its fixed part",
         {frames::ip_first_fragment(58, address_query, 8, true)},
         {},
         frag + "8) ICMP6, who-are-you request node information query [|icmp6], length 8\n"},
        {"a node information query of 24 bytes cut at 16",
         {frames::ip_first_fragment(58, name_query_24, 16, true)},
         {},
         frag + "16) ICMP6, who-are-you request node information query (DNS name, subject=DNS name [|icmp6], "
                "length 16\n"},
        {"a node information query cut inside its name",
         {frames::ip_first_fragment(58, name_query, 24, true)},
         {},
         frag + "24) ICMP6, who-are-you request node information query (DNS name, subject=DNS name [|icmp6], "
                "length 24\n"},
        {"a node information query cut inside its address",
         {frames::ip_first_fragment(58, address_query, 24, true)},
         {},
         frag + "24) ICMP6, who-are-you request node information query (DNS name [|icmp6], length 24\n"},
        {"a node information query longer than its address",
         {frames::ip_first_fragment(58, long_address_query, 32, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 40) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|32) ICMP6, who-are-you request node information query (DNS name, invalid subject len)\n"},
        {"a node information reply",
         {frames::ip_first_fragment(58, name_reply, 16, true)},
         {},
         frag + "16) ICMP6, who-are-you reply [|icmp6], length 16\n"},
        {"a router renumbering command cut in its header",
         {frames::ip_first_fragment(58, renumbering, 8, true)},
         {},
         frag + "8) ICMP6, router renumbering [|icmp6], length 8\n"},
        {"a listener query of 16 bytes",
         {frames::ip_first_fragment(58, listener_query, 16, true)},
         {},
         frag + "16) ICMP6, multicast listener query v2 [|icmp6]\n"},
        {"a listener query of 24 bytes",
         {frames::ip_first_fragment(58, listener_query, 24, true)},
         {},
         frag + "24) ICMP6, multicast listener query v2 [gaddr ff02::1:ff00:1 [|icmp6]\n"},
        {"a listener report cut before its first record",
         {frames::ip_first_fragment(58, listener_report, 8, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 16) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|8) ICMP6, multicast listener report v2, 1 group record(s) [|icmp6]\n"},
        {"an RPL information object cut in its base",
         {frames::ip_first_fragment(58, frames::from_hex("9b01 0000 0001 0100 0000 0000 0000 0000 0000 0000 0000 0000"),
                                    24, true)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header Fragment (44) payload length: 32) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|24) ICMP6, RPL, (CLR)DODAG Information Object [|icmp6]\n"},
    });
}

// A first fragment holds only the start of its message: a list of options or
// addresses it ends before is cut, not empty; the whole message ends there.
TEST(icmp6, lists_a_first_fragment_ends)
{
    const bytes solicitation = frames::icmp6(133, 0, 0, {});
    const bytes home_agents = frames::icmp6(145, 0, 0x12340000, {});
    const auto first_fragment = [](const bytes& message) {
        return frames::ethernet({.type = 0x86dd},
                                frames::ipv6({.next_header = 44}, message, from_hex("3a00 0001 0000 0001")));
    };
    const auto over_ethernet = [](const bytes& message) {
        return frames::ethernet({.type = 0x86dd}, frames::ipv6({.next_header = 58}, message));
    };
    const std::string frag = "IP6 (hlim 64, next-header Fragment (44) payload length: 16) 2001:db8::1 > 2001:db8::2: "
                             "frag (0x00000001:0|8) ";
    dissect_test::run_cases({
        {"a router solicitation's options",
         {first_fragment(solicitation)},
         {.verbose = 1},
         frag + "ICMP6, router solicitation, length 8 [|icmp6]\n"},
        {"the same whole",
         {over_ethernet(solicitation)},
         {.verbose = 1},
         "IP6 (hlim 64, next-header ICMPv6 (58) payload length: 8) 2001:db8::1 > 2001:db8::2: [icmp6 sum ok] ICMP6, "
         "router solicitation, length 8\n"},
        {"a home agent reply's addresses",
         {first_fragment(home_agents)},
         {.verbose = 1},
         frag + "ICMP6, ha discovery reply, length 8, id 0x1234 [|icmp6]\n"},
    });
}
