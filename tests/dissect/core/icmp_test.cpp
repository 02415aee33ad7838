#include <gtest/gtest.h>

#include <optional>

#include "dissect/core/icmp.h"
#include "dissect/core/span.h"
#include "tests/dissect/core/transport_fixture.h"
#include "tests/support/dissect_runner.h"

using dissect_test::options;
using dissect_test::runner;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

struct icmp_case {
    const char* what;
    bytes message;
    std::string expected;
    options opts = {};
    std::optional<size_t> captured = {}; // cut the message to this many bytes
    int fragmented = 0;
};

std::string icmp_text(const options& opts, const bytes& message, std::optional<size_t> captured = {},
                      bool fragmented = false)
{
    runner r(opts);
    bytes data = message;
    if (captured)
        data.resize(*captured);
    auto length = static_cast<uint32_t>(message.size());
    ip_carrier ip{};
    ip.version = 4;
    ip.fragmented = fragmented;
    return r.call(data, [&](dissect_context* ctx, const uint8_t* p) {
        transport_test::hand_up(ctx, {p, length}, ip, [&](pdu_span held) { icmp_print(ctx, held, ip); });
    });
}

void run_icmp_cases(const std::vector<icmp_case>& cases)
{
    for (const icmp_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(icmp_text(c.opts, c.message, c.captured, c.fragmented), c.expected);
    }
}

// An offending datagram as error messages quote it.
bytes quoted(uint8_t protocol, const bytes& transport, const std::string& destination = "192.0.2.2")
{
    return frames::ipv4({.destination = destination, .protocol = protocol}, transport);
}

bytes quoted_udp(uint16_t port)
{
    return quoted(17, frames::udp({.destination_port = port}, {}));
}

uint32_t be32(const std::string& dotted)
{
    bytes a = frames::ipv4_address(dotted);
    return uint32_t{a[0]} << 24 | uint32_t{a[1]} << 16 | uint32_t{a[2]} << 8 | a[3];
}

bytes be32_bytes(uint32_t v)
{
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

// A router advertisement: count entries of {address, preference}.
bytes router_advertisement(uint8_t count, uint8_t entry_size, uint16_t lifetime, size_t entries_present)
{
    bytes body;
    for (size_t i = 0; i < entries_present; ++i)
        body = concat({body,
                       {10, 0, static_cast<uint8_t>(i / 256), static_cast<uint8_t>(i % 256)},
                       be32_bytes(static_cast<uint32_t>(i))});
    return frames::icmp(9, 0, uint32_t{count} << 24 | uint32_t{entry_size} << 16 | lifetime, body);
}

} // namespace

TEST(icmp, message_texts)
{
    run_icmp_cases({
        {"echo request", frames::icmp(8, 0, 0x00010002, {}), "ICMP echo request, id 1, seq 2, length 8"},
        {"echo reply", frames::icmp(0, 0, 0x12340005, from_hex("aabb")), "ICMP echo reply, id 4660, seq 5, length 10"},
        {"net unreachable", frames::icmp(3, 0, 0, quoted_udp(53)), "ICMP net 192.0.2.2 unreachable, length 36"},
        {"protocol unreachable", frames::icmp(3, 2, 0, quoted(47, from_hex("00000800"))),
         "ICMP 192.0.2.2 protocol 47 unreachable, length 32"},
        {"udp port unreachable", frames::icmp(3, 3, 0, quoted_udp(53)),
         "ICMP 192.0.2.2 udp port 53 unreachable, length 36"},
        {"tcp port unreachable", frames::icmp(3, 3, 0, quoted(6, frames::tcp({.destination_port = 8080}, {}))),
         "ICMP 192.0.2.2 tcp port 8080 unreachable, length 48"},
        {"other protocol port unreachable", frames::icmp(3, 3, 0, quoted(132, from_hex("0400 0050 0000 0000"))),
         "ICMP 192.0.2.2 protocol 132 port 80 unreachable, length 36"},
        {"port taken after the quoted options",
         frames::icmp(3, 3, 0,
                      frames::ipv4({.protocol = 17, .options = from_hex("01010100")},
                                   frames::udp({.destination_port = 123}, {}))),
         "ICMP 192.0.2.2 udp port 123 unreachable, length 40"},
        {"port past the quoted datagram's length",
         frames::icmp(3, 3, 0,
                      frames::ipv4({.protocol = 17, .total_length = 23}, frames::udp({.destination_port = 53}, {}))),
         " (invalid)"},
        {"need to frag with mtu", frames::icmp(3, 4, 1400, quoted_udp(53)),
         "ICMP 192.0.2.2 unreachable - need to frag (mtu 1400), length 36"},
        {"need to frag without mtu", frames::icmp(3, 4, 0, quoted_udp(53)),
         "ICMP 192.0.2.2 unreachable - need to frag, length 36"},
        {"admin prohibited filter", frames::icmp(3, 13, 0, quoted_udp(53)),
         "ICMP host 192.0.2.2 unreachable - admin prohibited filter, length 36"},
        {"precedence cutoff", frames::icmp(3, 15, 0, quoted_udp(53)),
         "ICMP host 192.0.2.2 unreachable - precedence cutoff, length 36"},
        {"unknown unreachable code", frames::icmp(3, 99, 0, quoted_udp(53)),
         "ICMP 192.0.2.2 unreachable - #99, length 36"},
        {"redirect to host", frames::icmp(5, 1, be32("10.0.0.1"), quoted_udp(53)),
         "ICMP redirect 192.0.2.2 to host 10.0.0.1, length 36"},
        {"redirect tos net", frames::icmp(5, 2, be32("10.0.0.1"), quoted_udp(53)),
         "ICMP redirect-tos 192.0.2.2 to net 10.0.0.1, length 36"},
        {"redirect unknown code", frames::icmp(5, 7, be32("10.0.0.1"), quoted_udp(53)),
         "ICMP redirect-#7 192.0.2.2 to 10.0.0.1, length 36"},
        {"time exceeded in transit", frames::icmp(11, 0, 0, quoted_udp(53)),
         "ICMP time exceeded in-transit, length 36"},
        {"reassembly time exceeded", frames::icmp(11, 1, 0, quoted_udp(53)),
         "ICMP ip reassembly time exceeded, length 36"},
        {"time exceeded other code", frames::icmp(11, 9, 0, quoted_udp(53)), "ICMP time exceeded-#9, length 36"},
        {"parameter problem octet", frames::icmp(12, 0, 0x14000000, quoted_udp(53)),
         "ICMP parameter problem - octet 20, length 36"},
        {"parameter problem other code", frames::icmp(12, 2, 0, quoted_udp(53)),
         "ICMP parameter problem - code 2, length 36"},
        {"time stamp request", frames::icmp(13, 0, 0x00070008, bytes(12)),
         "ICMP time stamp query id 7 seq 8, length 20"},
        {"time stamp reply",
         frames::icmp(14, 0, 0x00010002, concat({be32_bytes(3723004), be32_bytes(0), be32_bytes(90000000)})),
         "ICMP time stamp reply id 1 seq 2: org 01:02:03.004, recv 00:00:00.000, xmit 25:00:00.000, length 20"},
        {"address mask reply", frames::icmp(18, 0, 0, be32_bytes(0xffffff00)),
         "ICMP address mask is 0xffffff00, length 12"},
        {"named types", frames::icmp(4, 0, 0, {}), "ICMP source quench, length 8"},
        {"address mask request", frames::icmp(17, 0, 0, bytes(4)), "ICMP address mask request, length 12"},
        {"unnamed type", frames::icmp(42, 0, 0, {}), "ICMP type-#42, length 8"},
    });
}

TEST(icmp, router_advertisement)
{
    run_icmp_cases({
        {"minutes and seconds", router_advertisement(2, 2, 1800, 2),
         "ICMP router advertisement lifetime 30:00 2: {10.0.0.0 0} {10.0.0.1 1}, length 24"},
        {"hours", router_advertisement(0, 2, 7200, 0), "ICMP router advertisement lifetime 2:00:00 0:, length 8"},
        {"seconds", router_advertisement(0, 2, 45, 0), "ICMP router advertisement lifetime 45 0:, length 8"},
        {"odd entry size stops the list", router_advertisement(1, 3, 61, 1),
         "ICMP router advertisement lifetime 1:01 1: [size 3], length 16"},
        {"entry not captured", router_advertisement(2, 2, 1800, 2), " [|icmp]", {}, 20},
        {"lifetime not captured", router_advertisement(0, 2, 1800, 0), " [|icmp]", {}, 6},
    });
}

TEST(icmp, router_advertisement_text_is_cut_not_overflowed)
{
    bytes message = router_advertisement(255, 2, 1800, 255);
    std::string text = "router advertisement lifetime 30:00 255:";
    for (int i = 0; i < 255; ++i)
        text += " {10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256) + " " + std::to_string(i) + "}";
    text.resize(163);
    EXPECT_EQ(icmp_text({}, message), "ICMP " + text + ", length 2048");
    // The entries must still all be captured.
    EXPECT_EQ(icmp_text({}, message, message.size() - 1), " [|icmp]");
}

TEST(icmp, fields_not_captured)
{
    run_icmp_cases({
        {"port unreachable without the quoted protocol", frames::icmp(3, 3, 0, quoted_udp(53)), " [|icmp]", {}, 17},
        {"port unreachable without the port", frames::icmp(3, 3, 0, quoted_udp(53)), " [|icmp]", {}, 31},
        {"time exceeded without the quoted destination", frames::icmp(11, 0, 0, quoted_udp(53)), " [|icmp]", {}, 27},
        {"time stamp reply without the transmit time", frames::icmp(14, 0, 0, bytes(12)), " [|icmp]", {}, 19},
        {"echo without its sequence number", frames::icmp(8, 0, 1, {}), " [|icmp]", {}, 7},
    });
}

TEST(icmp, checksum_at_verbose)
{
    bytes bad = frames::icmp(8, 0, 0x00010002, {});
    bad[2] = 0x12;
    bad[3] = 0x34;
    bytes bad_longer = frames::icmp(8, 0, 0x00010002, from_hex("0000"));
    bad_longer[2] ^= 0xff;
    run_icmp_cases({
        {"correct checksum adds nothing",
         frames::icmp(8, 0, 0x00010002, {}),
         "ICMP echo request, id 1, seq 2, length 8",
         {.verbose = 1}},
        {"wrong checksum",
         bad,
         "ICMP echo request, id 1, seq 2, length 8 (wrong icmp cksum 1234 (->f7fc)!)",
         {.verbose = 1}},
        {"verified under -K as well",
         bad,
         "ICMP echo request, id 1, seq 2, length 8 (wrong icmp cksum 1234 (->f7fc)!)",
         {.verbose = 1, .no_checksum_verify = 1}},
        {"not without -v", bad, "ICMP echo request, id 1, seq 2, length 8"},
        {"not for fragments", bad, "ICMP echo request, id 1, seq 2, length 8", {.verbose = 1}, {}, 1},
        {"not when not all captured", bad_longer, "ICMP echo request, id 1, seq 2, length 10", {.verbose = 1}, 9},
    });
}

TEST(icmp, timestamp_string)
{
    char text[icmp_timestamp_text_size];
    EXPECT_STREQ(icmp_timestamp_string(text, 3723004), "01:02:03.004");
    EXPECT_STREQ(icmp_timestamp_string(text, 0), "00:00:00.000");
    EXPECT_STREQ(icmp_timestamp_string(text, 0xffffffff), "1193:02:47.295");
}

namespace
{

// An RFC 4884 extension: its header, then `objects`; the header's checksum
// is computed unless `checksum` is given.
bytes extension(const bytes& objects, uint8_t version = 2, std::optional<uint16_t> checksum = {})
{
    bytes out = concat({{static_cast<uint8_t>(version << 4), 0, 0, 0}, objects});
    uint16_t sum = checksum ? *checksum : frames::checksum(out);
    out[2] = static_cast<uint8_t>(sum >> 8);
    out[3] = static_cast<uint8_t>(sum);
    return out;
}

// A time-exceeded message with an extension after 128 bytes of the quoted
// datagram.
bytes with_extension(const bytes& objects, uint8_t version = 2, uint8_t length_attribute = 32,
                     std::optional<uint16_t> checksum = {})
{
    bytes datagram = quoted_udp(33434);
    datagram.resize(128);
    return frames::icmp(11, 0, uint32_t{length_attribute} << 16,
                        concat({datagram, extension(objects, version, checksum)}));
}

bytes mpls_object(uint32_t label, uint32_t tc, bool bottom, uint32_t ttl)
{
    return concat({from_hex("0008 0101"), be32_bytes(label << 12 | tc << 9 | (bottom ? 0x100 : 0) | ttl)});
}

// The text after the quoted datagram.
std::string extension_text(const bytes& message, const options& opts = {.verbose = 1})
{
    std::string text = icmp_text(opts, message);
    size_t at = text.find("\n\tICMP Multi-Part");
    return at == std::string::npos ? "(none) " + text.substr(0, 60) : text.substr(at);
}

std::string checksum_hex(const bytes& message)
{
    char buffer[8];
    snprintf(buffer, sizeof buffer, "0x%02x%02x", message[138], message[139]);
    return buffer;
}

} // namespace

TEST(icmp, extension_objects)
{
    bytes labels = with_extension(concat({mpls_object(16000, 5, true, 1), from_hex("000c 0301 0102 0304 0506 0708")}));
    EXPECT_EQ(extension_text(labels), "\n\tICMP Multi-Part extension v2, checksum " + checksum_hex(labels) +
                                          " (correct), length 24"
                                          "\n\t  MPLS Stack Entry Object (1), Class-Type: 1, length 8"
                                          "\n\t    label 16000, tc 5, [S], ttl 1"
                                          "\n\t  unknown Object (3), Class-Type: 1, length 12"
                                          "\n\t    0x0000:  0102 0304 0506 0708");

    // The walk steps over whole objects, headers included.
    bytes two = with_extension(concat({mpls_object(100, 0, false, 64), mpls_object(200, 7, true, 63)}));
    EXPECT_EQ(extension_text(two), "\n\tICMP Multi-Part extension v2, checksum " + checksum_hex(two) +
                                       " (correct), length 20"
                                       "\n\t  MPLS Stack Entry Object (1), Class-Type: 1, length 8"
                                       "\n\t    label 100, tc 0, ttl 64"
                                       "\n\t  MPLS Stack Entry Object (1), Class-Type: 1, length 8"
                                       "\n\t    label 200, tc 7, [S], ttl 63");

    // A label stack object too short for its entry: the entry is not read
    // from the object after it, which still prints.
    bytes short_entry = with_extension(concat({from_hex("0004 0101"), mpls_object(200, 7, true, 63)}));
    EXPECT_EQ(extension_text(short_entry), "\n\tICMP Multi-Part extension v2, checksum " + checksum_hex(short_entry) +
                                               " (correct), length 16"
                                               "\n\t  MPLS Stack Entry Object (1), Class-Type: 1, length 4 (invalid)"
                                               "\n\t  MPLS Stack Entry Object (1), Class-Type: 1, length 8"
                                               "\n\t    label 200, tc 7, [S], ttl 63");

    bytes bad_sum = with_extension(mpls_object(1, 0, true, 1), 2, 32, 0x1111);
    EXPECT_EQ(extension_text(bad_sum), "\n\tICMP Multi-Part extension v2, checksum 0x1111 (incorrect), length 12"
                                       "\n\t  MPLS Stack Entry Object (1), Class-Type: 1, length 8"
                                       "\n\t    label 1, tc 0, [S], ttl 1");

    EXPECT_EQ(extension_text(with_extension(mpls_object(1, 0, true, 1), 1)),
              "\n\tICMP Multi-Part extension v1 packet not supported");
}

TEST(icmp, extension_walk_ends)
{
    // Object lengths below the header size end the walk instead of looping.
    for (const char* object : {"0000 0101 0000 0000", "0002 0101 0000 0000", "0008 0001 0000 0000"}) {
        SCOPED_TRACE(object);
        bytes message = with_extension(from_hex(object));
        std::string text = extension_text(message);
        EXPECT_EQ(text.find("label"), std::string::npos);
        EXPECT_EQ(text.find("Object"), text.rfind("Object"));
    }
    // An object longer than what remains is shown once and ends the walk.
    bytes longer = with_extension(concat({from_hex("0040 0201"), bytes(8)}));
    EXPECT_EQ(extension_text(longer), "\n\tICMP Multi-Part extension v2, checksum " + checksum_hex(longer) +
                                          " (correct), length 16"
                                          "\n\t  Interface Identification Object (2), Class-Type: 1, length 64"
                                          "\n\t    0x0000:  0000 0000 0000 0000");
}

TEST(icmp, extension_needs_a_checksum_without_length_attribute)
{
    bytes objects = mpls_object(16000, 0, true, 1);
    EXPECT_EQ(extension_text(with_extension(objects, 2, 0, 0x1111)).substr(0, 6), "(none)");
    bytes good = with_extension(objects, 2, 0);
    EXPECT_EQ(extension_text(good).substr(0, 34), "\n\tICMP Multi-Part extension v2, ch");
    // Only at -v, and only for the types that carry one.
    EXPECT_EQ(icmp_text({}, good).find("Multi-Part"), std::string::npos);
    bytes echo = frames::icmp(8, 0, 0, bytes(192));
    EXPECT_EQ(icmp_text({.verbose = 1}, echo).find("Multi-Part"), std::string::npos);
}

TEST(icmp, extension_header_not_captured)
{
    bytes message = with_extension(mpls_object(16000, 0, true, 1));
    std::string text = icmp_text({.verbose = 1}, message, 140);
    EXPECT_EQ(text.substr(text.size() - 8), " [|icmp]");
    EXPECT_EQ(text.find("Multi-Part"), std::string::npos);
}

namespace
{

bytes over_ethernet(const bytes& message, const frames::ipv4_fields& fields = {.protocol = 1})
{
    return frames::ethernet({}, frames::ipv4(fields, message));
}

} // namespace

TEST(icmp, whole_frames)
{
    bytes unreachable = frames::icmp(3, 3, 0, quoted_udp(33434));
    bytes long_quote =
        frames::icmp(11, 0, 0, frames::ipv4({.protocol = 17}, frames::udp({.destination_port = 9000}, bytes(102))));
    bytes bad_fragment = frames::icmp(8, 0, 0x00010002, bytes(8));
    bad_fragment[2] ^= 0xff;
    // An error's own 8 bytes must fit; what it quotes after them is only the
    // start of a datagram, so a read past the message's end there is a cut.
    const bytes quote = quoted_udp(53);
    const bytes short_quote = frames::icmp(3, 3, 0, bytes(quote.begin(), quote.begin() + 21));
    const std::string ip_v = "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto ICMP (1), length ";
    dissect_test::run_cases({
        {"port unreachable shorter than its header",
         {over_ethernet(from_hex("0303 fcfc 0000"))},
         {},
         "IP 192.0.2.1 > 192.0.2.2:  (invalid)\n"},
        {"the same in a first fragment, which the rest may follow",
         {over_ethernet(from_hex("0303 fcfc 0000"), {.protocol = 1, .flags_offset = 0x2000})},
         {},
         "IP 192.0.2.1 > 192.0.2.2:  [|icmp]\n"},
        {"source quench shorter than its header",
         {over_ethernet(from_hex("0400 fbff"))},
         {.verbose = 1},
         ip_v + "24)\n    192.0.2.1 > 192.0.2.2:  (invalid)\n"},
        {"port unreachable that quotes nothing",
         {over_ethernet(frames::icmp(3, 3, 0, {}))},
         {},
         "IP 192.0.2.1 > 192.0.2.2:  [|icmp]\n"},
        {"the same at -v",
         {over_ethernet(frames::icmp(3, 3, 0, {}))},
         {.verbose = 1},
         ip_v + "28)\n    192.0.2.1 > 192.0.2.2:  [|icmp]\n"},
        {"source quench that quotes nothing at -v",
         {over_ethernet(frames::icmp(4, 0, 0, {}))},
         {.verbose = 1},
         ip_v + "28)\n    192.0.2.1 > 192.0.2.2: ICMP source quench, length 8\n\t [|icmp]\n"},
        {"port unreachable quoting less than its port",
         {over_ethernet(short_quote)},
         {},
         "IP 192.0.2.1 > 192.0.2.2:  [|icmp]\n"},
        {"time exceeded quoting two bytes",
         {over_ethernet(frames::icmp(11, 0, 0, from_hex("4500")))},
         {},
         "IP 192.0.2.1 > 192.0.2.2:  [|icmp]\n"},
        {"echo request shorter than its sequence number",
         {over_ethernet(from_hex("0800 f7fe 0001"))},
         {},
         "IP 192.0.2.1 > 192.0.2.2:  (invalid)\n"},
        {"time stamp reply shorter than its transmit time",
         {over_ethernet(frames::icmp(14, 0, 0, bytes(10)))},
         {},
         "IP 192.0.2.1 > 192.0.2.2:  (invalid)\n"},
        {"address mask reply without its mask",
         {over_ethernet(frames::icmp(18, 0, 0, {}))},
         {},
         "IP 192.0.2.1 > 192.0.2.2:  (invalid)\n"},
        {"router advertisement with an entry past the message",
         {over_ethernet(router_advertisement(2, 2, 1800, 1))},
         {},
         "IP 192.0.2.1 > 192.0.2.2:  (invalid)\n"},
        {"port unreachable cut inside its header",
         {over_ethernet(frames::icmp(3, 3, 0, quote)), 1, 14u + 20 + 6},
         {},
         "IP 192.0.2.1 > 192.0.2.2:  [|icmp]\n"},
        // The frame's wire length ends the datagram before its total length
        // does: an error whose own 8 bytes pass it is malformed, under a
        // tunnel too; a capture that cuts them is a cut.
        {"port unreachable of 3 bytes in a longer datagram",
         {over_ethernet(from_hex("0303 fc"), {.protocol = 1, .total_length = 89})},
         {},
         "IP [total length 89 > length 23] (invalid) 192.0.2.1 > 192.0.2.2:  (invalid)\n"},
        {"the same cut by the capture",
         {over_ethernet(frames::icmp(3, 3, 0, quote)), 1, 14u + 20 + 3},
         {},
         "IP 192.0.2.1 > 192.0.2.2:  [|icmp]\n"},
        {"the same under Geneve",
         {frames::ethernet({}, frames::ipv4({}, frames::udp({.destination_port = 6081},
                                                            concat({from_hex("00 00 0800 000001 00"),
                                                                    frames::ipv4({.protocol = 1, .total_length = 89},
                                                                                 from_hex("0303 fc"))}))))},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.6081: Geneve, Flags [none], vni 0x1: "
         "IP [total length 89 > length 23] (invalid) 192.0.2.1 > 192.0.2.2:  (invalid)\n"},
        {"echo request",
         {over_ethernet(frames::icmp(8, 0, 0x00010002, {}))},
         {},
         "IP 192.0.2.1 > 192.0.2.2: ICMP echo request, id 1, seq 2, length 8\n"},
        {"port unreachable",
         {over_ethernet(unreachable)},
         {},
         "IP 192.0.2.1 > 192.0.2.2: ICMP 192.0.2.2 udp port 33434 unreachable, length 36\n"},
        {"quoted datagram at -v",
         {over_ethernet(unreachable)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto ICMP (1), length 56)\n"
         "    192.0.2.1 > 192.0.2.2: ICMP 192.0.2.2 udp port 33434 unreachable, length 36\n"
         "\tIP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 28)\n"
         "    192.0.2.1.1024 > 192.0.2.2.33434: UDP, length 0\n"},
        {"first fragment not verified",
         {over_ethernet(bad_fragment, {.protocol = 1, .flags_offset = 0x2000})},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto ICMP (1), length 36)\n"
         "    192.0.2.1 > 192.0.2.2: ICMP echo request, id 1, seq 2, length 16\n"},
        {"cut inside the message",
         {over_ethernet(frames::icmp(14, 0, 0, bytes(12))), 1, 14u + 20 + 18},
         {},
         "IP 192.0.2.1 > 192.0.2.2:  [|icmp]\n"},
        // Two bytes after the first 128 of the quote are too few for an extension.
        {"quote a little longer than 128 bytes",
         {over_ethernet(long_quote)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto ICMP (1), length 158)\n"
         "    192.0.2.1 > 192.0.2.2: ICMP time exceeded in-transit, length 138\n"
         "\tIP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 130)\n"
         "    192.0.2.1.1024 > 192.0.2.2.9000: UDP, length 102\n"},
        // A first fragment's end is where the capture of the message ends:
        // the message goes on past it, marked once, by the quote's printer
        // where it needed more.
        {"a first fragment that ends inside the quote",
         {frames::ip_first_fragment(1, long_quote, 60)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto ICMP (1), length 80)\n"
         "    192.0.2.1 > 192.0.2.2: ICMP time exceeded in-transit, length 60\n"
         "\tIP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 130)\n"
         "    192.0.2.1.1024 > 192.0.2.2.9000: UDP, length 102 [|icmp]\n"},
        {"a first fragment that ends inside a quote of a later fragment",
         {frames::ip_first_fragment(
             1,
             frames::icmp(3, 2, 0,
                          frames::ipv4({.protocol = 17, .flags_offset = 0x00c0, .total_length = 228}, bytes(8))),
             32)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto ICMP (1), length 52)\n"
         "    192.0.2.1 > 192.0.2.2: ICMP 192.0.2.2 protocol 17 unreachable, length 32\n"
         "\tIP (tos 0x0, ttl 64, id 1, offset 1536, flags [none], proto UDP (17), length 228)\n"
         "    192.0.2.1 > 192.0.2.2: ip-proto-17 [|icmp]\n"},
        {"a first fragment that ends past the quote",
         {frames::ip_first_fragment(1, with_extension(mpls_object(16000, 0, true, 1), 2, 0), 40)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto ICMP (1), length 60)\n"
         "    192.0.2.1 > 192.0.2.2: ICMP time exceeded in-transit, length 40\n"
         "\tIP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 28)\n"
         "    192.0.2.1.1024 > 192.0.2.2.33434: UDP, length 0 [|icmp]\n"},
        {"a first fragment that ends inside the quoted header",
         {frames::ip_first_fragment(1, unreachable, 32)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto ICMP (1), length 52)\n"
         "    192.0.2.1 > 192.0.2.2: ICMP 192.0.2.2 udp port 33434 unreachable, length 32\n"
         "\tIP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 28)\n"
         "    192.0.2.1.1024 > 192.0.2.2.33434:  [|udp]\n"},
        {"a first fragment that ends inside an extension object",
         {frames::ip_first_fragment(1, with_extension(mpls_object(16000, 0, true, 1), 2, 0), 146)},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [+], proto ICMP (1), length 166)\n"
         "    192.0.2.1 > 192.0.2.2: ICMP time exceeded in-transit, length 146\n"
         "\tIP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 28)\n"
         "    192.0.2.1.1024 > 192.0.2.2.33434: UDP, length 0\n"
         "\tICMP Multi-Part extension v2\n"
         "\t  MPLS Stack Entry Object (1), Class-Type: 1, length 8 [|icmp]\n"},
    });
}

TEST(icmp, quoted_datagrams_nest_to_a_limit)
{
    bytes message = frames::icmp(8, 0, 0x00010002, {});
    for (int i = 0; i < 40; ++i)
        message = frames::icmp(11, 0, 0, frames::ipv4({.protocol = 1}, message));
    runner r({.verbose = 1});
    std::string text = r.dissect({over_ethernet(message)});
    EXPECT_EQ(text.substr(text.size() - 9), " [|icmp]\n");
    EXPECT_EQ(text.find("echo request"), std::string::npos);
}

// The outer IP length runs past a frame captured whole: the quote is still
// held to the frame's end, so a read past it is malformed, not cut.
TEST(icmp, a_quote_is_held_to_the_frames_end)
{
    const bytes query = frames::udp({.source_port = 40000, .destination_port = 53},
                                    from_hex("123401000001000000000000 076578616d706c6503636f6d00 00010001"));
    const bytes quote = frames::ipv4({.source = "10.0.0.1", .destination = "10.0.0.2"}, query);
    const bytes error = frames::icmp(3, 3, 0, bytes(quote.begin(), quote.begin() + 20 + 8 + 14));
    const bytes frame = frames::ethernet(
        {}, frames::ipv4({.source = "10.0.0.9", .destination = "10.0.0.1", .protocol = 1, .total_length = 300}, error));
    const std::string head = "IP [total length 300 > length 70] (invalid) (tos 0x0, ttl 64, id 1, offset 0, flags "
                             "[none], proto ICMP (1), length 300)\n    10.0.0.9 > 10.0.0.1: ICMP 10.0.0.2 udp port 53 "
                             "unreachable, length 280\n\tIP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP "
                             "(17), length 57)\n    10.0.0.1.40000 > 10.0.0.2.53: 4660+";
    dissect_test::run_cases({
        {"past the frame", {frame}, {.verbose = 1}, head + " (invalid)\n"},
        {"cut by the capture", {frame, 1, uint32_t(frame.size() - 2)}, {.verbose = 1}, head + " [|domain]\n"},
    });
}

namespace
{

// The first 128 bytes of a datagram, as a router quotes them.
bytes first_128(const bytes& datagram)
{
    return bytes(datagram.begin(), datagram.begin() + 128);
}

bytes dns_answer(const std::string& name, const std::string& address)
{
    return concat({{1},
                   frames::text(name),
                   from_hex("07"),
                   frames::text("example"),
                   from_hex("00 0001 0001 00000000 0004"),
                   frames::ipv4_address(address)});
}

// A DNS response of three answers as a router quotes it: the third answer's
// address is cut after 9.9.
bytes dns_quote()
{
    const bytes dns = concat({from_hex("0001 8100 0001 0003 0000 0000 01"), frames::text("a"), from_hex("07"),
                              frames::text("example"), from_hex("00 0001 0001"), dns_answer("a", "1.2.3.4"),
                              dns_answer("b", "5.6.7.8"), dns_answer("c", "9.9.9.9")});
    return first_128(frames::ipv4({.source = "10.0.0.1", .destination = "10.0.0.2"},
                                  frames::udp({.source_port = 53, .destination_port = 1000}, dns)));
}

} // namespace

// An error's quote ends where its extension begins: the quote's printers
// read none of the extension's bytes, and end there as at the end of a
// message without one, whatever the quoted lengths declare past it.
TEST(icmp, a_quote_ends_where_the_extension_begins)
{
    // The last line the quote holds has no end.
    const bytes http = frames::text("GET /index.html HTTP/1.1\r\nHost: www.example.com\r\nUser-Agent: tests/1.0.0\r\n"
                                    "Accept-Language: en\r\n\r\n");
    struct quote_case {
        const char* what;
        bytes quote;
        std::string text;            // the error's own text
        std::string quote_text;      // after the quoted IP header's line
        std::string at_fragment_end; // a fragment that ends with the quote
    };
    const std::vector<quote_case> quotes = {
        {"DNS", dns_quote(), "10.0.0.2 udp port 1000 unreachable",
         "UDP (17), length 130)\n    10.0.0.1.53 > 10.0.0.2.1000: 1- 3/0/0 a.example. A 1.2.3.4, b.example. A "
         "5.6.7.8, c.example. A [|domain]",
         ""},
        {"HTTP",
         first_128(
             frames::ipv4({.source = "10.0.0.1", .destination = "10.0.0.2", .protocol = 6},
                          frames::tcp({.source_port = 40000, .destination_port = 80, .ack = 1, .flags = 0x18}, http))),
         "10.0.0.2 tcp port 80 unreachable",
         "TCP (6), length 137)\n    10.0.0.1.40000 > 10.0.0.2.80: Flags [P.], seq 1:98, ack 1, win 65535, length 97: "
         "HTTP, length: 97\n\tGET /index.html HTTP/1.1\n\tHost: www.example.com\n\tUser-Agent: tests/1.0.0\n\t"
         "Accept-Languag",
         " [|icmp]"},
    };
    const options v{.verbose = 1, .absolute_tcp_seq = 1};
    const bytes objects = mpls_object(16, 0, true, 255);
    const std::string objects_text = "\n\t  MPLS Stack Entry Object (1), Class-Type: 1, length 8";
    for (const quote_case& q : quotes) {
        SCOPED_TRACE(q.what);
        const bytes plain = frames::icmp(3, 3, 0, q.quote);
        const bytes with_length = frames::icmp(3, 3, 32 << 16, concat({q.quote, extension(objects)}));
        const bytes with_checksum = frames::icmp(3, 3, 0, concat({q.quote, extension(objects)}));
        const auto error = [&](size_t length, bool fragment) {
            return "IP (tos 0x0, ttl 64, id 1, offset 0, flags [" + std::string(fragment ? "+" : "none") +
                   "], proto ICMP (1), length " + std::to_string(20 + length) + ")\n    192.0.2.1 > 192.0.2.2: ICMP " +
                   q.text + ", length " + std::to_string(length) +
                   "\n\tIP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto " + q.quote_text;
        };
        const std::string whole = "\n\tICMP Multi-Part extension v2, checksum " + checksum_hex(with_length) +
                                  " (correct), length 12" + objects_text + "\n\t    label 16, tc 0, [S], ttl 255\n";
        const std::string cut = "\n\tICMP Multi-Part extension v2" + objects_text + " [|icmp]\n";
        const auto frame = over_ethernet(with_length);
        dissect_test::run_cases({
            {"without an extension", {over_ethernet(plain)}, v, error(136, false) + "\n"},
            {"without an extension, in a first fragment",
             {frames::ip_first_fragment(1, plain, 136)},
             v,
             error(136, true) + q.at_fragment_end + "\n"},
            {"an extension placed by its length", {frame}, v, error(148, false) + whole},
            {"an extension shown by its checksum", {over_ethernet(with_checksum)}, v, error(148, false) + whole},
            {"the capture cuts the extension's header",
             {frame, 1, uint32_t(frame.size() - 10)},
             v,
             error(148, false) + " [|icmp]\n"},
            {"the capture cuts its object", {frame, 1, uint32_t(frame.size() - 2)}, v, error(148, false) + cut},
            {"a first fragment ends inside its object",
             {frames::ip_first_fragment(1, with_length, 146)},
             v,
             error(146, true) + cut},
            {"the same without a length",
             {frames::ip_first_fragment(1, with_checksum, 146)},
             v,
             error(146, true) + cut},
        });
    }
}

namespace
{

// How the quoted DNS response above ends: its third answer's name or address
// cut where the quote's bytes end, or the address read on from the bytes
// after the first 128 of the quote.
enum class dns_ending { name_cut, address_cut, read_on };

struct extension_case {
    std::string what;
    uint8_t attribute;    // the length attribute, byte 5
    uint32_t first, last; // the message's bytes at hand, cut by the capture or by a first fragment
    dns_ending ending;
    std::string after; // what follows the quote
    // What follows it in a first fragment, where that differs.
    std::optional<std::string> after_in_fragment = {};
    std::optional<uint16_t> extension_checksum = {}; // else the right one
};

} // namespace

// The bytes after an error's quote are an extension only where the message
// shows one: its length attribute places one at byte 136 or past it, with
// room for the extension's header; without the attribute, a checksum over
// the bytes from 136 on shows one in a message captured whole, and a header
// of version 2 with its reserved bits clear one that the capture or a first
// fragment cuts. Elsewhere the quote runs to the message's end.
TEST(icmp, an_extension_only_where_the_message_shows_one)
{
    const std::string object = "\n\t  MPLS Stack Entry Object (1), Class-Type: 1, length 8";
    const std::string header_cut = " [|icmp]";
    const std::string object_header_cut = "\n\tICMP Multi-Part extension v2 [|icmp]";
    const std::string object_cut = "\n\tICMP Multi-Part extension v2" + object + " [|icmp]";
    const std::string whole_extension = "\n\tICMP Multi-Part extension v2, checksum 0xdcf6 (correct), length 12" +
                                        object + "\n\t    label 16, tc 0, [S], ttl 255";
    constexpr uint32_t whole = 148;
    // A real extension follows the quote's 128 bytes; the attribute places it
    // at 136, at 140 (33: its object is taken for its header), or past the
    // message's end.
    std::vector<extension_case> cases = {
        {"no attribute, the quote's name cut", 0, 130, 133, dns_ending::name_cut, ""},
        {"no attribute, its address cut", 0, 134, 137, dns_ending::address_cut, ""},
        {"no attribute, a cut inside the extension's header", 0, 138, 140, dns_ending::address_cut, header_cut},
        {"no attribute, a cut inside the object's header", 0, 141, 143, dns_ending::address_cut, object_header_cut},
        {"no attribute, a cut inside the object", 0, 144, 147, dns_ending::address_cut, object_cut},
        {"no attribute, whole", 0, whole, whole, dns_ending::address_cut, whole_extension},
        // Only a message captured whole is judged by the checksum.
        {"no attribute, a header its checksum refutes, whole", 0, whole, whole, dns_ending::read_on, "", {}, 0x1111},
        {"no attribute, a header its checksum refutes, cut inside the object",
         0,
         144,
         147,
         dns_ending::address_cut,
         object_cut,
         {},
         0x1111},
        {"attribute 32, the quote's name cut", 32, 130, 133, dns_ending::name_cut, ""},
        {"attribute 32, its address cut", 32, 134, 135, dns_ending::address_cut, ""},
        // A first fragment that ends with the quote is cut once, by the
        // quote's printer.
        {"attribute 32, the bytes end with the quote", 32, 136, 136, dns_ending::address_cut, header_cut, ""},
        {"attribute 32, a cut inside the extension's header", 32, 137, 140, dns_ending::address_cut, header_cut},
        {"attribute 32, a cut inside the object's header", 32, 141, 143, dns_ending::address_cut, object_header_cut},
        {"attribute 32, a cut inside the object", 32, 144, 147, dns_ending::address_cut, object_cut},
        {"attribute 32, whole", 32, whole, whole, dns_ending::address_cut, whole_extension},
        {"attribute 33, the quote's name cut", 33, 130, 133, dns_ending::name_cut, ""},
        {"attribute 33, its address cut", 33, 134, 137, dns_ending::address_cut, ""},
        {"attribute 33, a cut before the header at 140 and the byte after it", 33, 138, 144, dns_ending::read_on,
         header_cut},
        {"attribute 33, the header at 140 at hand", 33, 145, whole, dns_ending::read_on,
         "\n\tICMP Multi-Part extension v0 packet not supported"},
    };
    for (uint8_t attribute : {40, 63, 255}) {
        const std::string at = "attribute " + std::to_string(attribute) + " past the message's end, ";
        cases.push_back({at + "the quote's name cut", attribute, 130, 133, dns_ending::name_cut, ""});
        cases.push_back({at + "its address cut", attribute, 134, 137, dns_ending::address_cut, ""});
        cases.push_back({at + "cut after the address", attribute, 138, whole - 1, dns_ending::read_on, " [|icmp]"});
        cases.push_back({at + "whole", attribute, whole, whole, dns_ending::read_on, ""});
    }
    const std::string address[] = {"[|domain]", "A [|domain]", "A 9.9.32.0 (102)"};
    for (const extension_case& c : cases) {
        SCOPED_TRACE(c.what);
        const bytes message =
            frames::icmp(3, 3, uint32_t{c.attribute} << 16,
                         concat({dns_quote(), extension(mpls_object(16, 0, true, 255), 2, c.extension_checksum)}));
        ASSERT_EQ(message.size(), whole);
        for (uint32_t n = c.first; n <= c.last; ++n)
            for (bool fragment : {false, true})
                for (int verbose : {1, 2}) {
                    if (fragment && n == whole)
                        continue;
                    SCOPED_TRACE(std::to_string(n) + " bytes" + (fragment ? " in a first fragment" : "") + " at -" +
                                 std::string(verbose, 'v'));
                    const uint32_t length = fragment ? n : whole;
                    const bool vv = verbose == 2;
                    const bool read_on = c.ending == dns_ending::read_on;
                    const std::string expected =
                        "IP (tos 0x0, ttl 64, id 1, offset 0, flags [" + std::string(fragment ? "+" : "none") +
                        "], proto ICMP (1), length " + std::to_string(20 + length) +
                        ")\n    192.0.2.1 > 192.0.2.2: ICMP 10.0.0.2 udp port 1000 unreachable, length " +
                        std::to_string(length) +
                        "\n\tIP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), length 130)\n"
                        "    10.0.0.1.53 > 10.0.0.2.1000: " +
                        (vv && read_on ? "[bad udp cksum 0x870b -> 0x7014!] " : "") + "1- " +
                        (vv ? "q: A? a.example. " : "") +
                        "3/0/0 a.example. A 1.2.3.4, b.example. A 5.6.7.8, c.example. " +
                        address[static_cast<int>(c.ending)] +
                        (fragment ? c.after_in_fragment.value_or(c.after) : c.after) + "\n";
                    const bytes frame = over_ethernet(message);
                    runner r({.verbose = verbose});
                    EXPECT_EQ(r.dissect(fragment ? dissect_test::packet{frames::ip_first_fragment(1, message, n)}
                                                 : dissect_test::packet{frame, 1, 34 + n}),
                              expected);
                }
    }
}

namespace
{

// The text after the line of the TCP segment from 10.1.1.1.40000: what the
// segment's payload printed.
std::string after_segment_line(const std::string& text)
{
    const size_t line = text.find("10.1.1.1.40000 > ");
    return line == std::string::npos ? "(no segment) " + text : text.substr(text.find('\n', line));
}

} // namespace

// A router that quotes more than 128 bytes of a datagram sets no length
// attribute, and its error carries no extension: its quote runs to the
// message's end, however the capture or a first fragment cuts it. It prints
// what the datagram alone prints cut by the capture at the same byte, or,
// where the message ends there, what the datagram prints ending there (a
// first fragment's end marks the message as cut).
TEST(icmp, a_long_quote_without_a_length_attribute_runs_to_the_end)
{
    std::string mail = "From: a@example.com\r\nTo: b@example.com\r\nSubject: SMTP test\r\n\r\n";
    while (mail.size() < 1460)
        mail += "the quick brown fox jumps over the lazy dog\r\n";
    mail.resize(1460);
    const std::string request = "GET / HTTP/1.1\r\nHost: example.com\r\nUser-Agent: probe/1.0\r\nAccept: */*\r\n"
                                "Accept-Language: en\r\n\r\n" +
                                std::string(150, 'X');
    const auto datagram = [](uint16_t port, const std::string& payload) {
        return frames::ipv4({.source = "10.1.1.1", .destination = "10.2.2.2", .protocol = 6},
                            frames::tcp({.source_port = 40000, .destination_port = port, .ack = 1, .flags = 0x18},
                                        frames::text(payload)));
    };
    const auto over_ethernet_to = [](const bytes& message) {
        return frames::ethernet({}, frames::ipv4({.destination = "10.1.1.1", .protocol = 1}, message));
    };
    const bytes segment = datagram(25, mail);
    const bytes need_to_frag = frames::icmp(3, 4, 1400, bytes(segment.begin(), segment.begin() + 548));
    const bytes host_unreachable = frames::icmp(3, 1, 0, datagram(80, request));

    const std::string mail_head = "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto ICMP (1), length 576)\n"
                                  "    192.0.2.1 > 10.1.1.1: ICMP 10.2.2.2 unreachable - need to frag (mtu 1400), "
                                  "length 556\n\tIP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto TCP (6), "
                                  "length 1500)\n    10.1.1.1.40000 > 10.2.2.2.25: Flags [P.], ";
    const std::string mail_text = "SMTP, length: 1460\n\tFrom: a@example.com\n\tTo: b@example.com\n\tSubject: SMTP "
                                  "test\n\t\n\tthe quick brown fox jumps over the lazy dog [|smtp]\n";
    dissect_test::run_cases({
        {"need to frag cut by a snapshot length of 200",
         {over_ethernet_to(need_to_frag), 1, 200},
         {.verbose = 1},
         mail_head + "seq 1:1461, ack 1, win 65535, length 1460: " + mail_text},
        {"the same at -vv",
         {over_ethernet_to(need_to_frag), 1, 200},
         {.verbose = 2},
         mail_head + "seq 0:1460, ack 1, win 65535, length 1460: " + mail_text},
        {"host unreachable cut after 138 bytes of its request",
         {over_ethernet_to(host_unreachable), 1, 180},
         {.verbose = 1},
         "IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto ICMP (1), length 312)\n"
         "    192.0.2.1 > 10.1.1.1: ICMP host 10.2.2.2 unreachable, length 292\n"
         "\tIP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto TCP (6), length 284)\n"
         "    10.1.1.1.40000 > 10.2.2.2.80: Flags [P.], seq 1:245, ack 1, win 65535, length 244: HTTP, length: 244\n"
         "\tGET / HTTP/1.1\n\tHost: example.com\n\tUser-Agent: probe/1.0\n\tAccept: */*\n\tAccept-Language: en\n\t "
         "[|http]\n"},
    });

    struct quote_case {
        const char* what;
        bytes message;
        uint16_t port;
        const std::string& payload;
    };
    for (const quote_case& q : {quote_case{"need to frag", need_to_frag, 25, mail},
                                quote_case{"host unreachable", host_unreachable, 80, request}}) {
        SCOPED_TRACE(q.what);
        const bytes whole_datagram = datagram(q.port, q.payload);
        const bytes frame = over_ethernet_to(q.message);
        for (uint32_t n = 130; n <= q.message.size(); ++n)
            for (bool fragment : {false, true})
                for (int verbose : {1, 2}) {
                    const bool whole = n == q.message.size();
                    if (fragment && whole)
                        continue;
                    SCOPED_TRACE(std::to_string(n) + " bytes" + (fragment ? " in a first fragment" : "") + " at -" +
                                 std::string(verbose, 'v'));
                    // The datagram alone: cut by the capture, or ending
                    // where the message's bytes end.
                    const uint32_t quoted = n - 8;
                    const bytes ending_there = datagram(q.port, q.payload.substr(0, quoted - 40));
                    runner r({.verbose = verbose});
                    const std::string alone = after_segment_line(
                        fragment || whole ? r.dissect({frames::ethernet({}, ending_there)})
                                          : r.dissect({frames::ethernet({}, whole_datagram), 1, 14 + quoted}));
                    const std::string text =
                        after_segment_line(fragment ? r.dissect({frames::ip_first_fragment(1, q.message, n)})
                                                    : r.dissect({frame, 1, 34 + n}));
                    EXPECT_EQ(text, fragment ? alone.substr(0, alone.size() - 1) + " [|icmp]\n" : alone);
                }
    }
}
