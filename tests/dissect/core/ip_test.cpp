#include <gtest/gtest.h>

#include <cstdio>

#include "dissect/core/dispatch.h"
#include "dissect/core/ip.h"
#include "dissect/core/unwind.h"
#include "tests/dissect/core/network_frames.h"

using dissect_test::packet;
using dissect_test::run_cases;
using dissect_test::runner;
using frames::bytes;
using namespace network_frames;

namespace
{

// Protocol 253 is reserved for experiments: nothing decodes it, so the
// demultiplexer shows the payload length it was given.
frames::ipv4_fields fields253(frames::ipv4_fields s = {})
{
    s.protocol = 253;
    return s;
}

packet ip_packet(const frames::ipv4_fields& fields, const bytes& payload = filler(4, 0), size_t padding = 0)
{
    return packet{
        frames::concat({frames::ethernet({.type = 0x0800}, frames::ipv4(fields, payload)), filler(padding, 0xee)})};
}

const std::string route = "192.0.2.1 > 192.0.2.2: ";
const std::string plain = "IP " + route + " ip-proto-253 4\n";

std::string summary(const std::string& inside)
{
    return "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto unknown (253), " + inside + ")\n    ";
}

std::string with_options(const std::string& options_text, size_t option_bytes)
{
    return summary("length " + std::to_string(24 + option_bytes) + ", options (" + options_text + ")") + route +
           " ip-proto-253 4\n";
}

uint16_t header_checksum_of(const frames::ipv4_fields& fields)
{
    const bytes ip = frames::ipv4(fields, filler(4, 0));
    return static_cast<uint16_t>(ip[10] << 8 | ip[11]);
}

std::string hex(unsigned v)
{
    char text[16];
    snprintf(text, sizeof text, "%x", v);
    return text;
}

} // namespace

TEST(ip, header_summary)
{
    const uint16_t good = header_checksum_of(fields253());
    run_cases({
        {"plain", ip_packet(fields253()), {}, plain},
        {"-e drops the IP prefix",
         ip_packet(fields253()),
         {.print_link_header = 1},
         std::string(mac1) + " > " + mac2 + ", ethertype IPv4 (0x0800), length 38: " + route + " ip-proto-253 4\n"},
        {"-v", ip_packet(fields253()), {.verbose = 1}, summary("length 24") + route + " ip-proto-253 4\n"},
        {"-v: ECN CE, no TTL, flags",
         ip_packet(fields253({.ttl = 0, .tos = 0x03, .flags_offset = 0x6000})),
         {.verbose = 1},
         "IP (tos 0x3,CE, id 1, offset 0, flags [+, DF], proto unknown (253), length 24)\n    " + route +
             " ip-proto-253 4\n"},
        {"-v: ECT(1) and ECT(0)",
         ip_packet(fields253({.tos = 0xb9, .id = 7, .flags_offset = 0x8000})),
         {.verbose = 1},
         "IP (tos 0xb9,ECT(1), ttl 64, id 7, offset 0, flags [rsvd], proto unknown (253), length 24)\n    " + route +
             " ip-proto-253 4\n"},
        {"-v: ECT(0), named protocol",
         ip_packet({.protocol = 47, .tos = 0x02}),
         {.verbose = 1},
         "IP (tos 0x2,ECT(0), ttl 64, id 1, offset 0, flags [none], proto GRE (47), length 24)\n    " + route +
             "GREv0, Flags [none], length 4\n\tgre-proto-0x0\n"},
        {"bad checksum",
         ip_packet(fields253({.header_checksum = 0x1234})),
         {.verbose = 1},
         summary("length 24, bad cksum 1234 (->" + hex(good) + ")!") + route + " ip-proto-253 4\n"},
        {"-K skips the checksum",
         ip_packet(fields253({.header_checksum = 0x1234})),
         {.verbose = 1, .no_checksum_verify = 1},
         summary("length 24") + route + " ip-proto-253 4\n"},
    });
}

TEST(ip, lengths)
{
    bytes short_header = frames::ipv4(fields253(), filler(4, 0));
    short_header[0] = 0x44;
    // IP-in-IP whose outer total length ends 2 bytes into the inner header's
    // options: bytes that lie in the frame beyond it are out of reach.
    const bytes inner = frames::ipv4(
        {.source = "192.0.2.3", .destination = "192.0.2.4", .protocol = 253, .options = frames::from_hex("01010101")},
        filler(4, 0));
    const packet cut_by_outer = ip_packet({.protocol = 4, .total_length = 42}, inner);
    const bytes plain_inner =
        frames::ipv4({.source = "192.0.2.3", .destination = "192.0.2.4", .protocol = 253}, filler(8, 0));
    auto in_first_fragment = [&](size_t held) {
        return ip_packet({.protocol = 4, .flags_offset = 0x2000},
                         bytes(plain_inner.begin(), plain_inner.begin() + held));
    };
    // A zero total length with a link length that does not cover the header.
    bytes tso_cut = frames::ipv4(fields253({.options = frames::from_hex("01010101"), .total_length = 0}), {});
    tso_cut.resize(22);
    run_cases({
        {"total length below the frame", ip_packet(fields253(), filler(4, 0), 22), {}, plain},
        {"total length 0",
         ip_packet(fields253({.total_length = 0}), filler(4, 0), 10),
         {.verbose = 1},
         summary("length 34 [was 0, presumed TSO]") + route + " ip-proto-253 14\n"},
        {"total length above the frame",
         ip_packet(fields253({.total_length = 100})),
         {},
         "IP [total length 100 > length 24] (invalid) " + route + " ip-proto-253 80\n"},
        {"padding is invisible to what is inside",
         cut_by_outer,
         {},
         "IP " + route + "IP [total length 28 > length 22] (invalid) 192.0.2.3 > 192.0.2.4:  " +
             "[remaining caplen(22) < header length(24)] (invalid)\n"},
        // A first fragment holds only the start of the inner datagram: what
        // goes on past it is cut, not malformed.
        {"inner header in a first fragment", in_first_fragment(10), {}, "IP " + route + "IP  [|ip]\n"},
        {"inner datagram in a first fragment",
         in_first_fragment(22),
         {},
         "IP " + route + "IP 192.0.2.3 > 192.0.2.4:  ip-proto-253 8\n"},
        // One of no total length ends where the first fragment does: its
        // transport's checksum covers bytes the fragment may lack, and is
        // not judged.
        {"total length 0 in a first fragment, -vv",
         ip_packet(
             {.protocol = 4, .flags_offset = 0x2000},
             frames::ipv4(
                 {.source = "192.0.2.3", .destination = "192.0.2.4", .total_length = 0, .transport_checksum = 0x1234},
                 frames::udp({.destination_port = 9000}, filler(4, 0)))),
         {.verbose = 2},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto IPIP (4), length 52)\n    " + route +
             "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 32 [was 0, presumed TSO])"
             "\n    192.0.2.3.1024 > 192.0.2.4.9000: UDP, length 4\n"},
        {"total length below the header",
         ip_packet(fields253({.total_length = 10})),
         {},
         "IP  [total length 10 < 20] (invalid)\n"},
        // Taking the link length for a zero total length must not leave less
        // than the header behind.
        {"total length 0, link length below the header",
         {frames::ethernet({.type = 0x0800}, tso_cut)},
         {},
         "IP  [total length 22 < 24] (invalid)\n"},
        {"shorter than a header",
         {frames::ethernet({.type = 0x0800}, filler(10, 0x45))},
         {},
         "IP  [length 10 < 20] (invalid)\n"},
        {"IPv6 under the IPv4 type",
         {frames::ethernet({.type = 0x0800}, frames::ipv6({.next_header = 253}, filler(4, 0)))},
         {},
         "IP  [version 6 != 4] (invalid)\n"},
        {"header length 16",
         {frames::ethernet({.type = 0x0800}, short_header)},
         {},
         "IP  [header length 16 < 20] (invalid)\n"},
    });
}

TEST(ip, truncated_headers)
{
    const packet with_options =
        ip_packet(fields253({.options = frames::from_hex("01010101"), .header_checksum = 0x1234}));
    packet fixed_cut = ip_packet(fields253());
    fixed_cut.captured_length = 14 + 15;
    packet options_cut = with_options;
    options_cut.captured_length = 14 + 22;
    packet record_route_cut = ip_packet(fields253({.options = frames::from_hex("070b04 0000000000000000 00")}));
    record_route_cut.captured_length = 14 + 28;
    packet cut_between_options = ip_packet(fields253({.options = frames::from_hex("94040000 070704 c0000201 00")}));
    cut_between_options.captured_length = 14 + 24;
    run_cases({
        {"fixed header", fixed_cut, {}, "IP  [|ip]\n"},
        {"options", options_cut, {}, "IP " + route + " [remaining caplen(22) < header length(24)] [|ip]\n"},
        // The cut option ends the datagram; the header is not checksummed.
        {"-v: an option cut",
         record_route_cut,
         {.verbose = 1},
         summary("length 36, options (RR [truncated-option])") + route + " [|ip]\n"},
        {"-v: the capture ends between two options",
         cut_between_options,
         {.verbose = 1},
         summary("length 36, options (RA [truncated-option])") + route + " [|ip]\n"},
    });
}

TEST(ip, options)
{
    struct option_case {
        const char* what;
        const char* option_hex;
        const char* expected;
    };
    const std::vector<option_case> cases = {
        {"NOP and EOL", "01000000", "NOP,EOL"},
        {"record route, empty", "070b04 0000000000000000 00", "RR 0.0.0.0 0.0.0.0,EOL"},
        {"record route, one recorded", "070b08 0a000001 00000000 00", "RR 10.0.0.1, 0.0.0.0,EOL"},
        {"loose source route", "01 830704 c0000203", "NOP,LSRR 192.0.2.3"},
        {"strict source route, bad pointer", "01 890705 c0000203", "NOP,SSRR [bad ptr 5] 192.0.2.3,"},
        {"route of length 2", "070201 00", "RR [bad length 2],NOP,EOL"},
        {"route of length 4", "07040400", "RR [bad length 4]"},
        {"a slot the route's length cuts short, then an option", "070904 c0000201 0000 94040001",
         "RR [bad length 9] 192.0.2.1,RA value 1,EOL"},
        {"a last type byte: its length byte would be the payload's", "01010144", "NOP,NOP,NOP,timestamp (invalid)"},
        {"length byte below 2", "44010000", "timestamp [bad length 1]"},
        {"option past the header", "07280400", "RR [bad length 40]"},
        {"time stamps only", "440c0900 00000064 000000c8", "timestamp TS{TSONLY 100@ ^ 200@}"},
        {"time stamps with addresses", "44140d01 0a000001 00000064 0a000002 000000c8",
         "timestamp TS{TS+ADDR 100@10.0.0.1 ^ 200@10.0.0.2}"},
        {"prespecified", "440c0503 0a000001 00000064", "timestamp TS{PRESPEC ^ 100@10.0.0.1}"},
        {"time stamps full, hops not recorded", "440c0d30 00000064 000000c8",
         "timestamp TS{TSONLY 100@ 200@ ^  [3 hops not recorded]} "},
        {"bad time stamp type", "440c0502 0000000000000000", "timestamp TS{[bad ts type 2]}"},
        {"time stamp of length 3", "44030001", "timestamp[bad length 3],NOP"},
        {"time stamp bad pointer and length", "440a0300 00000000 0000 ",
         "timestamp TS{[bad length 10][bad ptr 3]TSONLY 0@},EOL"},
        {"router alert", "94040000 94040001", "RA,RA value 1"},
        {"router alert too short", "94020100", "RA [bad length 2],NOP,EOL"},
        {"other options", "82040000 99040000", "security,unknown 153"},
    };
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.what);
        const bytes options = frames::from_hex(c.option_hex);
        const size_t padded = (options.size() + 3) / 4 * 4;
        runner r({.verbose = 1});
        EXPECT_EQ(r.dissect(ip_packet(fields253({.options = options}))), with_options(c.expected, padded));
    }
}

TEST(ip, fragments)
{
    const frames::ipv4_fields later_udp{.protocol = 17, .flags_offset = 0x0010};
    const bytes udp_piece = filler(8, 0);
    run_cases({
        {"later fragment, -n", ip_packet(later_udp, udp_piece), {}, "IP 192.0.2.1 > 192.0.2.2: ip-proto-17\n"},
        {"later fragment, names",
         ip_packet(later_udp, udp_piece),
         {.no_name_lookup = 0},
         "IP 192.0.2.1 > 192.0.2.2: udp\n"},
        {"later fragment, unassigned protocol",
         ip_packet({.protocol = 61, .flags_offset = 0x0010}, udp_piece),
         {.no_name_lookup = 0},
         "IP 192.0.2.1 > 192.0.2.2: ip-proto-61\n"},
        {"later fragment, -v",
         ip_packet(later_udp, udp_piece),
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 128, flags [none], proto UDP (17), length 28)\n    "
         "192.0.2.1 > 192.0.2.2: ip-proto-17\n"},
        {"later fragment, -q",
         ip_packet(later_udp, udp_piece),
         {.quiet = 1},
         "IP 192.0.2.1 > 192.0.2.2: ip-proto-17\n"},
        {"later fragment, -qq", ip_packet(later_udp, udp_piece), {.quiet = 2}, "IP \n"},
        {"first fragment is decoded",
         ip_packet(fields253({.flags_offset = 0x2000})),
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto unknown (253), length 24)\n    " + route +
             " ip-proto-253 4\n"},
        // An empty total length (segmentation offload) leaves a partial
        // carrier's end as the only end: a cut, not a datagram too short.
        {"a first fragment ending inside a datagram of no total length",
         {frames::ip_first_fragment(4, frames::from_hex("4500 0000 0001 0000 4011 0000 c000 0201 c000 0202"), 8)},
         {},
         "IP 192.0.2.1 > 192.0.2.2: IP  [|ip]\n"},
        {"a first fragment ending inside the payload of a datagram of no total length",
         {frames::ip_first_fragment(4, frames::from_hex("4500 0000 0001 0000 4037 0000 c000 0201 c000 0202 3b02 0000"),
                                    24)},
         {},
         "IP 192.0.2.1 > 192.0.2.2: IP 192.0.2.1 > 192.0.2.2:  [|mobile]\n"},
    });
}

TEST(ip, ipn_chooses_by_version)
{
    const bytes v4 = frames::ipv4(fields253(), filler(4, 0));
    const bytes v6 = frames::ipv6({.next_header = 253}, filler(4, 0));
    const bytes v5 = frames::from_hex("50");
    struct ipn_case {
        const char* what;
        bytes data;
        uint32_t length;
        std::string expected;
    };
    const std::vector<ipn_case> cases = {
        {"empty", v4, 0, "truncated-ip 0"},
        {"IPv4", v4, static_cast<uint32_t>(v4.size()), "IP " + route + " ip-proto-253 4"},
        {"IPv6", v6, static_cast<uint32_t>(v6.size()), "IP6 2001:db8::1 > 2001:db8::2:  ip-proto-253 4"},
        {"other", v5, 1, "unknown ip 5"},
    };
    for (const ipn_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r;
        EXPECT_EQ(r.call(c.data,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             ipn_print(ctx, {p, c.length});
                         }),
                  c.expected);
    }
}

TEST(ip, pseudo_header_uses_the_final_destination)
{
    const bytes payload = frames::text("route me");
    bytes segment = frames::udp({.source_port = 7, .destination_port = 9}, payload);
    // The segment's checksum as its sender computes it: toward the last hop
    // of the source route.
    bytes pseudo = frames::concat({frames::ipv4_address("192.0.2.1"),
                                   frames::ipv4_address("192.0.2.99"),
                                   frames::from_hex("00 11"),
                                   {0, static_cast<uint8_t>(segment.size())}});
    const uint16_t sum = frames::checksum(frames::concat({pseudo, segment}));
    for (const char* options : {"01 830704 c0000263", "01 890b08 c0000263 c0000263 00"}) {
        SCOPED_TRACE(options);
        const bytes ip =
            frames::ipv4({.protocol = 17, .options = frames::from_hex(options), .transport_checksum = sum}, segment);
        runner r;
        uint16_t result = 1;
        uint32_t destination = 0;
        r.call(ip, [&](dissect_context* ctx, const uint8_t* p) {
            const uint32_t header_length = (p[0] & 0x0fu) * 4;
            const auto length = static_cast<uint32_t>(ip.size() - header_length);
            result = ip_pseudo_checksum(ctx, p, p + header_length, length, length, 17);
            destination = ip_final_destination(ctx, p);
        });
        EXPECT_EQ(result, 0);
        const bytes expected = frames::ipv4_address("192.0.2.99");
        EXPECT_EQ(memcmp(&destination, expected.data(), 4), 0);
    }
}

TEST(ip, final_destination_ignores_short_routes)
{
    // A route without addresses, then a record route: the header's own
    // destination stays.
    const bytes ip =
        frames::ipv4({.protocol = 17, .options = frames::from_hex("830304 070704 c0000263")}, filler(8, 0));
    runner r;
    uint32_t destination = 0;
    r.call(ip, [&](dissect_context* ctx, const uint8_t* p) { destination = ip_final_destination(ctx, p); });
    const bytes expected = frames::ipv4_address("192.0.2.2");
    EXPECT_EQ(memcmp(&destination, expected.data(), 4), 0);
}

TEST(ip, nesting_ends_as_truncated)
{
    // IP in IP 10,000 deep in a maximal packet: every header says total
    // length 0, so each level takes the rest of the packet.
    const frames::ipv4_fields level{.protocol = 4, .total_length = 0};
    const bytes one = frames::ipv4(level, {});
    bytes frame = frames::ethernet({.type = 0x0800}, {});
    for (int i = 0; i < 10000; ++i)
        frame.insert(frame.end(), one.begin(), one.end());
    frame.resize(maximum_snapshot_length, 0);

    // Ethernet takes one level; the IP levels beyond the limit unwind.
    std::string expected;
    for (int i = 1; i < maximum_nesting_depth; ++i)
        expected += "IP " + route;
    expected += " [|ip]\n";
    runner r;
    EXPECT_EQ(r.dissect({frame}), expected);
    // The same context takes the next packet from the top again.
    EXPECT_EQ(r.dissect(ip_packet(fields253())), plain);
}
