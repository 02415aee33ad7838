#include <gtest/gtest.h>

#include "dissect/core/context.h"
#include "dissect/core/ip6.h"
#include "tests/dissect/core/network_frames.h"

using dissect_test::packet;
using dissect_test::run_cases;
using dissect_test::runner;
using frames::bytes;
using namespace network_frames;

namespace
{

// Next header 253 is reserved for experiments: the demultiplexer shows the
// length it was given.
packet ip6_packet(uint8_t next_header, const bytes& extensions, const bytes& payload = filler(4, 0),
                  std::optional<uint16_t> payload_length = std::nullopt, size_t padding = 0)
{
    const bytes ip6 = frames::ipv6({.next_header = next_header, .payload_length = payload_length}, payload, extensions);
    return packet{frames::concat({frames::ethernet({.type = 0x86dd}, ip6), filler(padding, 0xee)})};
}

const std::string route = "2001:db8::1 > 2001:db8::2: ";
const std::string upper4 = " ip-proto-253 4\n";

std::string header(const std::string& next, unsigned payload_length)
{
    return "IP6 (hlim 64, next-header " + next + " payload length: " + std::to_string(payload_length) + ") ";
}

// Extension headers ending in next header 253.
const bytes pad_only = frames::from_hex("fd 00 01 04 00000000");        // PadN
const bytes alert_and_pad = frames::from_hex("fd 00 05 02 0000 01 00"); // Router Alert 0, PadN
const bytes jumbo_70000 = frames::from_hex("fd 00 c2 04 00011170");     // 70000
const bytes jumbo_65535 = frames::from_hex("fd 00 c2 04 0000ffff");
const bytes two_jumbos = frames::from_hex("fd 01 c2 04 00011170 c2 04 00013880 01 00");
const bytes unknown_option = frames::from_hex("fd 00 3e 01 00 01 01 00");
const bytes bad_alert = frames::from_hex("fd 00 05 03 000000 00");
const bytes home_address = frames::concat(
    {frames::from_hex("fd 02 c9 12"), frames::ipv6_address("2001:db8::9"), frames::from_hex("00 00 01 00")});

bytes with_next(bytes header, uint8_t next)
{
    header[0] = next;
    return header;
}

bytes routing(uint8_t type, uint8_t segments_left, const std::vector<std::string>& addresses,
              const std::string& fourth_word_hex = "00000000")
{
    bytes out{253, static_cast<uint8_t>(addresses.size() * 2), type, segments_left};
    const bytes word = frames::from_hex(fourth_word_hex);
    out.insert(out.end(), word.begin(), word.end());
    for (const std::string& a : addresses) {
        const bytes address = frames::ipv6_address(a);
        out.insert(out.end(), address.begin(), address.end());
    }
    return out;
}

} // namespace

TEST(ip6, fixed_header)
{
    bytes wrong_version = frames::ipv6({.next_header = 253}, filler(4, 0));
    wrong_version[0] = 0x40;
    const bytes inner = frames::ipv6({.next_header = 253}, filler(4, 0));
    auto in_first_fragment = [&](size_t held) {
        return packet{frames::ethernet({.type = 0x0800}, frames::ipv4({.protocol = 41, .flags_offset = 0x2000},
                                                                      bytes(inner.begin(), inner.begin() + held)))};
    };
    run_cases({
        {"plain", ip6_packet(253, {}), {}, "IP6 " + route + upper4},
        {"-v", ip6_packet(253, {}), {.verbose = 1}, header("unknown (253)", 4) + route + upper4},
        {"-v with class and flow label",
         {frames::ethernet(
             {.type = 0x86dd},
             frames::ipv6({.next_header = 253, .hop_limit = 1, .traffic_class = 0x10, .flow_label = 0x12345},
                          filler(4, 0)))},
         {.verbose = 1},
         "IP6 (class 0x10, flowlabel 0x12345, hlim 1, next-header unknown (253) payload length: 4) " + route + upper4},
        {"-e drops the prefix",
         ip6_packet(253, {}),
         {.print_link_header = 1},
         std::string(mac1) + " > " + mac2 + ", ethertype IPv6 (0x86dd), length 58: " + route + upper4},
        {"payload length below the frame",
         ip6_packet(253, {}, filler(4, 0), std::nullopt, 10),
         {},
         "IP6 " + route + upper4},
        {"payload length beyond the frame",
         ip6_packet(253, {}, filler(4, 0), 100),
         {},
         "IP6 [header+payload length 140 > length 44] (invalid) " + route + " ip-proto-253 100\n"},
        {"payload length 0", ip6_packet(253, {}, filler(4, 0), 0), {}, "IP6 " + route + " ip-proto-253 0\n"},
        {"shorter than a header",
         {frames::ethernet({.type = 0x86dd}, filler(30, 0x60))},
         {},
         "IP6  [length 30 < 40] (invalid)\n"},
        {"IPv4 version", {frames::ethernet({.type = 0x86dd}, wrong_version)}, {}, "IP6  [version 4 != 6] (invalid)\n"},
        {"header cut", {ip6_packet(253, {}).data, 1, 14u + 30}, {}, "IP6  [|ip6]\n"},
        // A first fragment of an IPv4 datagram holds only the start of the
        // IPv6 one it carries: what goes on past it is cut, not malformed.
        {"header in a first fragment", in_first_fragment(30), {}, "IP 192.0.2.1 > 192.0.2.2: IP6  [|ip6]\n"},
        {"payload in a first fragment", in_first_fragment(42), {}, "IP 192.0.2.1 > 192.0.2.2: IP6 " + route + upper4},
    });
}

TEST(ip6, option_headers)
{
    run_cases({
        {"hop-by-hop", ip6_packet(0, pad_only), {}, "IP6 " + route + "HBH " + upper4},
        {"hop-by-hop, -v",
         ip6_packet(0, pad_only),
         {.verbose = 1},
         header("Options (0)", 12) + route + "HBH (padn) " + upper4},
        {"router alert",
         ip6_packet(0, alert_and_pad),
         {.verbose = 1},
         header("Options (0)", 12) + route + "HBH (rtalert: 0x0000) (padn) " + upper4},
        {"other option types",
         ip6_packet(0, unknown_option),
         {.verbose = 1},
         header("Options (0)", 12) + route + "HBH (opt_type 0x3e: len=1)(padn) " + upper4},
        {"router alert of bad length", ip6_packet(0, bad_alert), {}, "IP6 " + route + "HBH (rtalert: invalid len 3)\n"},
        {"destination options", ip6_packet(60, pad_only), {}, "IP6 " + route + "DSTOPT " + upper4},
        {"destination options, -v",
         ip6_packet(60, pad_only),
         {.verbose = 1},
         header("unknown (60)", 12) + route + "DSTOPT (padn) " + upper4},
        {"home address with sub-options",
         ip6_packet(60, home_address),
         {.verbose = 1},
         header("unknown (60)", 28) + route + "DSTOPT (homeaddr: 2001:db8::9, pad1, pad1)(padn) " + upper4},
        {"jumbo option in destination options",
         ip6_packet(60, jumbo_70000),
         {.verbose = 1},
         header("unknown (60)", 12) + route + "DSTOPT (jumbo: 70000 - not a hop-by-hop option)  " + upper4},
        {"jumbo option with a payload length",
         ip6_packet(0, jumbo_70000),
         {.verbose = 1},
         header("Options (0)", 12) + route + "HBH (jumbo: 70000 - payload len != 0)  " + upper4},
        {"hop-by-hop after destination options",
         ip6_packet(60, frames::concat({with_next(pad_only, 0), pad_only})),
         {},
         "IP6 " + route + "DSTOPT [The Hop-by-Hop Options header don't follow the IPv6 header] (invalid)\n"},
        {"two hop-by-hop headers",
         ip6_packet(0, frames::concat({with_next(pad_only, 0), pad_only})),
         {},
         "IP6 " + route + "HBH [The Hop-by-Hop Options header was already found] (invalid)\n"},
        {"extension headers with payload length 0",
         ip6_packet(60, pad_only, filler(4, 0), 0),
         {},
         "IP6 " + route + "DSTOPT  (invalid)\n"},
    });
}

TEST(ip6, jumbograms)
{
    // Payload length 0 and a Jumbo Payload option: the 70000 bytes after
    // the fixed header are 8 of hop-by-hop header and 69992 of payload.
    const bytes big = filler(69992, 0);
    run_cases({
        {"jumbo", ip6_packet(0, jumbo_70000, big, 0), {}, "IP6 " + route + "HBH  ip-proto-253 69992\n"},
        {"jumbo, -v",
         ip6_packet(0, jumbo_70000, big, 0),
         {.verbose = 1},
         header("Options (0)", 0) + route + "HBH (jumbo: 70000)   ip-proto-253 69992\n"},
        {"jumbo length beyond the frame",
         ip6_packet(0, jumbo_70000, filler(100, 0), 0),
         {},
         "IP6 " + route + "HBH [header+payload length 70040 > length 148] (invalid)  ip-proto-253 69992\n"},
        {"second jumbo option",
         ip6_packet(0, two_jumbos, big, 0),
         {.verbose = 1},
         header("Options (0)", 0) + route +
             "HBH (jumbo: 70000) (jumbo: 80000 - already seen) (padn)  ip-proto-253 69984\n"},
        {"jumbo below 65536",
         ip6_packet(0, jumbo_65535, filler(4, 0), 0),
         {.verbose = 1},
         header("Options (0)", 0) + route +
             "HBH (jumbo: 65535 - < 65536)  [No valid Jumbo Payload Hop-by-Hop option found] (invalid)\n"},
        {"no jumbo option",
         ip6_packet(0, pad_only, filler(4, 0), 0),
         {},
         "IP6 " + route + "HBH [No valid Jumbo Payload Hop-by-Hop option found] (invalid)\n"},
    });
}

TEST(ip6, routing_and_fragment_headers)
{
    const bytes type0 = routing(0, 1, {"2001:db8::3"});
    const bytes type2 = routing(2, 1, {"2001:db8::4"});
    const bytes type4 = routing(4, 0, {"2001:db8::5", "2001:db8::6"}, "01 80 1234");
    bytes odd = routing(2, 0, {"2001:db8::4"});
    odd[1] = 1;
    const bytes unknown_type = routing(3, 0, {});
    const bytes first_fragment = frames::from_hex("fd 00 0001 12345678");
    const bytes later_fragment = frames::from_hex("fd 00 0101 12345678");
    run_cases({
        {"type 0",
         ip6_packet(43, type0),
         {},
         "IP6 " + route + "RT6 (len=2, type=0 [Deprecated], segleft=1, [0]2001:db8::3) " + upper4},
        {"type 2, -v",
         ip6_packet(43, type2),
         {.verbose = 1},
         header("Routing (43)", 28) + route + "RT6 (len=2, type=2, segleft=1, rsv=0x0, [0]2001:db8::4) " + upper4},
        {"segment routing",
         ip6_packet(43, type4),
         {},
         "IP6 " + route + "RT6 (len=4, type=4, segleft=0, last-entry=1, flags=0x80, tag=1234, " +
             "[0]2001:db8::5, [1]2001:db8::6) " + upper4},
        {"odd length",
         ip6_packet(43, odd),
         {},
         "IP6 " + route + "RT6 (len=1, type=2, segleft=0 [length 1] (invalid)\n"},
        {"unknown type",
         ip6_packet(43, unknown_type),
         {},
         "IP6 " + route + "RT6 (len=0, type=3, segleft=0 (unknown type) (invalid)\n"},
        {"first fragment", ip6_packet(44, first_fragment), {}, "IP6 " + route + "frag (0|4) " + upper4},
        {"first fragment, -v",
         ip6_packet(44, first_fragment),
         {.verbose = 1},
         header("Fragment (44)", 12) + route + "frag (0x12345678:0|4) " + upper4},
        {"later fragment", ip6_packet(44, later_fragment), {}, "IP6 " + route + "frag (256|4)\n"},
        {"first fragment with nothing after it",
         ip6_packet(44, first_fragment, {}),
         {},
         "IP6 " + route + "frag (0|0)  ip-proto-253 0\n"},
        // The headers after a first fragment's are only what it holds of
        // them: its end cuts them as a capture does.
        {"destination options cut by a first fragment's end",
         ip6_packet(44, frames::concat({with_next(first_fragment, 60), frames::from_hex("fd 01 01 0c 0000")}), {}),
         {},
         "IP6 " + route + "frag (0|6)  [|dstopt]\n"},
        {"a routing header cut by a first fragment's end",
         ip6_packet(44, frames::concat({with_next(first_fragment, 43), bytes(type2.begin(), type2.begin() + 12)}), {}),
         {},
         "IP6 " + route + "frag (0|12) RT6 (len=2, type=2, segleft=1 [|rt6]\n"},
        {"all four in a row",
         ip6_packet(0, frames::concat(
                           {with_next(pad_only, 60), with_next(pad_only, 43), with_next(type0, 44), first_fragment})),
         {},
         "IP6 " + route + "HBH DSTOPT RT6 (len=2, type=0 [Deprecated], segleft=1, [0]2001:db8::3) frag (0|4) " +
             upper4},
    });
}

TEST(ip6, fragment_length_is_the_fixed_headers)
{
    // The length after a fragment header comes from the fixed header's
    // payload length, not from the bound the walk holds the headers to.
    const bytes first_fragment = frames::from_hex("fd 00 0001 12345678");
    run_cases({
        {"after a Jumbo Payload option",
         ip6_packet(0, frames::concat({with_next(jumbo_70000, 44), first_fragment}), filler(69984, 0), 0),
         {},
         "IP6 " + route + "HBH frag (0|[length < 0] (invalid))  ip-proto-253 69984\n"},
        {"payload length 0 without one",
         ip6_packet(44, first_fragment, filler(4, 0), 0),
         {},
         "IP6 " + route + "frag (0|[length < 0] (invalid))  (invalid)\n"},
        {"payload length shorter than the header",
         ip6_packet(44, first_fragment, filler(4, 0), 6),
         {},
         "IP6 " + route + "frag (0|[length < 0] (invalid)) \n"},
    });
}

TEST(ip6, truncation_inside_each_header)
{
    const bytes chain =
        frames::concat({with_next(pad_only, 60), with_next(pad_only, 43), with_next(routing(0, 1, {"2001:db8::3"}), 44),
                        frames::from_hex("fd 00 0001 12345678")});
    const packet whole = ip6_packet(0, chain);
    auto cut = [&](uint32_t after_fixed_header) {
        packet p = whole;
        p.captured_length = 14 + 40 + after_fixed_header;
        return p;
    };
    const std::string rt6 = "RT6 (len=2, type=0 [Deprecated], segleft=1";
    run_cases({
        {"hop-by-hop", cut(6), {}, "IP6 " + route + " [|hbhopt]\n"},
        {"destination options", cut(8 + 6), {}, "IP6 " + route + "HBH  [|dstopt]\n"},
        {"before the routing header", cut(16), {}, "IP6 " + route + "HBH DSTOPT  [|ip6]\n"},
        {"routing addresses", cut(16 + 12), {}, "IP6 " + route + "HBH DSTOPT " + rt6 + " [|rt6]\n"},
        {"fragment header",
         cut(16 + 24 + 2),
         {},
         "IP6 " + route + "HBH DSTOPT " + rt6 + ", [0]2001:db8::3) frag ( [|frag6]\n"},
        {"behind the fragment header",
         cut(16 + 24 + 8),
         {},
         "IP6 " + route + "HBH DSTOPT " + rt6 + ", [0]2001:db8::3) frag (0|4)  ip-proto-253 4\n"},
        // Captured whole: the frame's wire length ends the header, so what a
        // first fragment would carry lies in no other packet either.
        {"fragment header past the frame's end",
         ip6_packet(44, frames::from_hex("06 00 0001"), {}, 38),
         {},
         "IP6 [header+payload length 78 > length 44] (invalid) " + route + "frag (0|30)  (invalid)\n"},
    });
}

TEST(ip6, pseudo_header_uses_the_final_destination)
{
    const bytes payload = frames::text("route me");
    const bytes segment = frames::udp({.source_port = 7, .destination_port = 9}, payload);
    auto checksum_toward = [&](const std::string& destination) {
        bytes pseudo = frames::concat({frames::ipv6_address("2001:db8::1"), frames::ipv6_address(destination),
                                       frames::from_hex("00000010 00000011")});
        return frames::checksum(frames::concat({pseudo, segment}));
    };
    struct route_case {
        const char* what;
        bytes extensions;
        uint8_t first_next_header;
        std::string destination;
    };
    const std::vector<route_case> cases = {
        {"no extension", {}, 17, "2001:db8::2"},
        {"type 0: the last address", with_next(routing(0, 2, {"2001:db8::3", "2001:db8::4"}), 17), 43, "2001:db8::4"},
        {"type 4: the first segment", with_next(routing(4, 1, {"2001:db8::5", "2001:db8::6"}), 17), 43, "2001:db8::5"},
        {"after destination options",
         frames::concat({with_next(pad_only, 43), with_next(routing(2, 1, {"2001:db8::7"}), 17)}), 60, "2001:db8::7"},
        {"fragment header only", frames::from_hex("11 00 0000 00000001"), 44, "2001:db8::2"},
    };
    for (const route_case& c : cases) {
        SCOPED_TRACE(c.what);
        bytes seg = segment;
        const uint16_t sum = checksum_toward(c.destination);
        seg[6] = static_cast<uint8_t>(sum >> 8);
        seg[7] = static_cast<uint8_t>(sum);
        const bytes ip6 = frames::ipv6({.next_header = c.first_next_header}, seg, c.extensions);
        runner r;
        uint16_t result = 1;
        uint8_t destination[16] = {};
        r.call(ip6, [&](dissect_context* ctx, const uint8_t* p) {
            const uint8_t* udp = p + 40 + c.extensions.size();
            result = ip6_pseudo_checksum(ctx, p, udp, 16, 16, 17);
            ip6_final_destination(ctx, destination, p);
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(bytes(destination, destination + 16), frames::ipv6_address(c.destination));
    }
}

namespace
{

// The payload with its checksum at `offset` over the IPv6 pseudo-header, as
// the whole datagram's sender fills it in.
bytes with_pseudo_checksum(uint8_t next_header, bytes payload, size_t offset)
{
    const bytes pseudo =
        frames::concat({frames::ipv6_address("2001:db8::1"), frames::ipv6_address("2001:db8::2"),
                        frames::be32(static_cast<uint32_t>(payload.size())), frames::be32(next_header)});
    payload[offset] = payload[offset + 1] = 0;
    const uint16_t sum = frames::checksum(frames::concat({pseudo, payload}));
    payload[offset] = static_cast<uint8_t>(sum >> 8);
    payload[offset + 1] = static_cast<uint8_t>(sum);
    return payload;
}

// One payload three ways: in a datagram without a Fragment header, in an
// atomic fragment (offset 0, M clear) and in a first fragment (offset 0, M
// set) that holds all of it.
struct fragment_row {
    const char* what;
    uint8_t next_header;
    const char* next_name; // as -v names it
    bytes payload;
    dissect_test::options options;
    uint16_t source_port = 0; // UDP, which prints its endpoints itself
    uint16_t destination_port = 0;
    std::string text;          // whole, and in an atomic fragment
    std::string fragment_text; // in the first fragment
};

void run_fragment_rows(const std::vector<fragment_row>& rows)
{
    for (const fragment_row& row : rows) {
        SCOPED_TRACE(row.what);
        const bool udp = row.source_port != 0;
        const std::string size = std::to_string(row.payload.size());
        auto lead = [&](bool fragment_header) {
            if (row.options.verbose == 0)
                return std::string("IP6 ");
            return fragment_header ? header("Fragment (44)", static_cast<unsigned>(row.payload.size() + 8))
                                   : header(row.next_name, static_cast<unsigned>(row.payload.size()));
        };
        const std::string fragment_header_text =
            route + (row.options.verbose ? "frag (0x0000002a:0|" : "frag (0|") + size + ") " +
            (udp ? std::to_string(row.source_port) + " > " + std::to_string(row.destination_port) + ": " : "");
        const std::string whole_endpoints = udp ? "2001:db8::1." + std::to_string(row.source_port) + " > 2001:db8::2." +
                                                      std::to_string(row.destination_port) + ": "
                                                : route;
        auto fragment = [&](uint8_t more) {
            return ip6_packet(44, {row.next_header, 0, 0, more, 0, 0, 0, 0x2a}, row.payload);
        };
        auto text_of = [&](const packet& frame) { return dissect_test::runner(row.options).dissect(frame); };
        EXPECT_EQ(text_of(ip6_packet(row.next_header, {}, row.payload)), lead(false) + whole_endpoints + row.text)
            << "without a Fragment header";
        EXPECT_EQ(text_of(fragment(0)), lead(true) + fragment_header_text + row.text) << "atomic fragment";
        EXPECT_EQ(text_of(fragment(1)), lead(true) + fragment_header_text + row.fragment_text) << "first fragment";
    }
}

} // namespace

TEST(ip6, an_atomic_fragment_is_whole)
{
    // A router advertisement whose prefix option claims 32 bytes of 8.
    const bytes advertisement = with_pseudo_checksum(
        58, frames::icmp6(134, 0, 0x40000708, frames::from_hex("00000000 00000000 0304 000000000000")), 2);
    const std::string advertisement_text =
        "ICMP6, router advertisement, length 24\n\thop limit 64, Flags [none], pref medium, router lifetime 1800s, "
        "reachable time 0ms, retrans timer 0ms";
    // A Hello whose hold-time option claims 4 bytes of 2.
    const bytes hello = with_pseudo_checksum(103, frames::from_hex("2000 0000 0001 0004 001e"), 2);
    const std::string hello_text = "PIMv2, length 10\n\tHello, cksum 0x83f6 (";
    // An OSPFv3 Hello of length 40 in 24 bytes.
    const bytes ospf_hello = frames::from_hex("03 01 0028 01010101 00000000 0000 00 00 00000000 00000000");
    // A response of one route whose UDP length claims 48 bytes more.
    const bytes ripng = frames::udp({.source_port = 521, .destination_port = 521, .length = 80},
                                    frames::from_hex("02 01 0000 00000000000000000000000000000000 0000 00 01"));
    // A query for two questions that holds one, its UDP length 20 bytes past
    // the datagram.
    const bytes dns = with_pseudo_checksum(
        17,
        frames::udp({.destination_port = 53, .length = 61},
                    frames::concat({frames::from_hex("1234 0100 0002 0000 0000 0000"),
                                    frames::from_hex("03 777777 07 6578616d706c65 03 636f6d 00 0001 0001")})),
        6);
    run_fragment_rows({
        {"ICMPv6 option past the message",
         58,
         "ICMPv6 (58)",
         advertisement,
         {.verbose = 1},
         0,
         0,
         "[icmp6 sum ok] " + advertisement_text + " (invalid)\n",
         advertisement_text + " [|icmp6]\n"},
        {"PIM option past the message",
         103,
         "PIM (103)",
         hello,
         {.verbose = 1},
         0,
         0,
         hello_text + "correct)\n\t  Hold Time Option (1), length 4, Value:  (invalid)\n",
         hello_text + "unverified)\n\t  Hold Time Option (1), length 4, Value:  [|pimv2]\n"},
        {"GRE key flag without a key",
         47,
         "GRE (47)",
         frames::from_hex("2000 0800"),
         {},
         0,
         0,
         "GREv0 (invalid)\n",
         "GREv0 [|gre]\n"},
        {"OSPFv3 length past the datagram",
         89,
         "OSPF (89)",
         ospf_hello,
         {.verbose = 1},
         0,
         0,
         "OSPFv3, Hello, length 24 [len 40]\n",
         "OSPFv3, Hello, length 24\n\tRouter-ID 1.1.1.1, Backbone Area\n\tOptions [none] [|ospf3]\n"},
        {"RIPng with a UDP length past the datagram",
         17,
         "UDP (17)",
         ripng,
         {},
         521,
         521,
         " ripng-resp 1: ::/0 (1)\n",
         " ripng-resp 3[72]: ::/0 (1)  [|ripng]\n"},
        {"DNS question past the datagram, -v",
         17,
         "UDP (17)",
         dns,
         {.verbose = 1},
         1024,
         53,
         "[udp sum ok] 4660+ [2q] A? www.example.com. (invalid)\n",
         "4660+ [2q] A? www.example.com. [|domain]\n"},
    });
}
