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

// A time-exceeded message with an RFC 4884 extension after 128 bytes of the
// quoted datagram. `objects` are the extension objects; the header's checksum
// is computed unless `checksum` is given.
bytes with_extension(const bytes& objects, uint8_t version = 2, uint8_t length_attribute = 32,
                     std::optional<uint16_t> checksum = {})
{
    bytes datagram = quoted_udp(33434);
    datagram.resize(128);
    bytes extension = concat({{static_cast<uint8_t>(version << 4), 0, 0, 0}, objects});
    uint16_t sum = checksum ? *checksum : frames::checksum(extension);
    extension[2] = static_cast<uint8_t>(sum >> 8);
    extension[3] = static_cast<uint8_t>(sum);
    return frames::icmp(11, 0, uint32_t{length_attribute} << 16, concat({datagram, extension}));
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
