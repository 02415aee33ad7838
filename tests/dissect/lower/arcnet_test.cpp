#include <gtest/gtest.h>

#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/lower/atalk.h"
#include "dissect/lower/ipx.h"
#include "tests/dissect/lower/pseudo_header_test.h"
#include "tests/support/dissect_runner.h"
#include "tests/support/frames.h"

using dissect_test::options;
using dissect_test::packet;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using pseudo_header_test::inner_ipv4;
using pseudo_header_test::inner_ipv6;

namespace
{

std::string text_of(const bytes& data, void (*print)(dissect_context*, pdu_span), const options& o = {})
{
    dissect_test::runner r(o);
    // The bytes are the whole payload, as a frame captured whole carries them.
    return r.call(data, [&](dissect_context* ctx, const uint8_t* p) {
        const auto n = static_cast<uint32_t>(data.size());
        print_narrowed(ctx, p, n, [&] { print(ctx, {p, n}); });
    });
}

packet cut(packet p, uint32_t captured)
{
    p.captured_length = captured;
    return p;
}

} // namespace

TEST(arcnet, capture_format)
{
    const options e{.print_link_header = 1};
    const options ex{.print_link_header = 1, .hex_dump = 1};
    const bytes ip = inner_ipv4();
    const std::string ip_text = text_of(ip, ip_print);
    const std::string ip_text_e = text_of(ip, ip_print, e);
    const bytes first = concat({from_hex("01 02 d4 03 1234"), ip});
    const bytes middle = concat({from_hex("01 02 d4 04 1234"), from_hex("abcd")});
    const bytes extended = concat({from_hex("01 02 d4 ff 000000 00 abcd"), ip});
    const bytes ddp = from_hex("0000 0000 0000 0001 0203 04 05");
    const bytes ipx = from_hex("ffff 001e 00 04 00000001 ffffffffffff 0452 00000002 000000000001 0453");
    auto size = [](const bytes& b) { return std::to_string(b.size()); };
    run_cases({
        {"first of several fragments",
         {first, 7},
         e,
         "01 02 ip seqid 1234 (first of 3 fragments) " + size(first) + ": " + ip_text_e + "\n"},
        {"without -e only the payload", {first, 7}, {}, ip_text + "\n"},
        {"-e -q",
         {first, 7},
         {.quiet = 1, .print_link_header = 1},
         "01 02 " + size(first) + ": " + text_of(ip, ip_print, {.quiet = 1, .print_link_header = 1}) + "\n"},
        {"a middle fragment prints no payload; the header is 6 bytes",
         {middle, 7},
         ex,
         "01 02 ip seqid 1234 (fragment 3) 8: \n\t0x0000:  abcd\n"},
        {"extended form", {extended, 7}, e, "01 02 ip seqid abcd " + size(extended) + ": " + ip_text_e + "\n"},
        {"extended form cut", cut({extended, 7}, 8), {}, "01 02 ip " + size(extended) + ":  phds extended [|arcnet]\n"},
        {"fragmenting header cut", cut({first, 7}, 5), {}, "01 02 ip " + size(first) + ":  phds [|arcnet]\n"},
        {"two bytes", cut({first, 7}, 2), {}, " [|arcnet]\n"},
        {"old IP id, 3-byte header",
         {concat({from_hex("01 02 f0"), ip}), 7},
         e,
         "01 02 oldip " + std::to_string(ip.size() + 3) + ": " + ip_text_e + "\n"},
        {"IPv6",
         {concat({from_hex("01 02 c4 00 0000"), inner_ipv6()}), 7},
         {},
         text_of(inner_ipv6(), ip6_print) + "\n"},
        {"AppleTalk with -v",
         {concat({from_hex("01 02 dd 00 0000"), ddp}), 7},
         {.verbose = 1},
         "et1 " + text_of(ddp, atalk_print, {.verbose = 1}) + "\n"},
        {"IPX", {concat({from_hex("01 02 fa 00 0000"), ipx}), 7}, {}, text_of(ipx, ipx_print) + "\n"},
        {"no printer: dumped even with -q",
         {from_hex("01 02 f7 00 0000 abcd"), 7},
         {.quiet = 1},
         "\n\t0x0000:  abcd                                     ..\n"},
        {"unnamed id",
         {from_hex("01 02 99 00 0000 ab"), 7},
         e,
         "01 02 99 seqid 0000 7: \n\t0x0000:  ab                                       .\n"},
    });
}

TEST(arcnet, linux_format)
{
    const options e{.print_link_header = 1};
    const bytes ip = inner_ipv4();
    const std::string ip_text = text_of(ip, ip_print);
    const bytes full = concat({from_hex("01 02 0000 d4 000000"), ip});
    run_cases({
        {"8-byte header",
         {full, 129},
         e,
         "01 02 ip " + std::to_string(full.size()) + ": " + text_of(ip, ip_print, e) + "\n"},
        {"5-byte header for the old IP id", {concat({from_hex("01 02 0000 f0"), ip}), 129}, {}, ip_text + "\n"},
        {"4 bytes", cut({full, 129}, 4), {}, " [|arcnet_linux]\n"},
        {"fragmenting id with 6 bytes", cut({full, 129}, 6), e, " [|arcnet_linux]\n"},
    });
}

TEST(link_headers, ieee1394)
{
    const bytes ip = inner_ipv4();
    const std::string ip_text = text_of(ip, ip_print);
    const bytes addresses = from_hex("0011223344556677 0011223344556678");
    const bytes frame = concat({addresses, from_hex("0800"), ip});
    const bytes unknown = concat({addresses, from_hex("1234 abcd")});
    const std::string line = "00:11:22:33:44:55:66:78 > 00:11:22:33:44:55:66:77, ";
    run_cases({
        {"addresses only with -e", {frame, 138}, {}, ip_text + "\n"},
        {"-e",
         {frame, 138},
         {.print_link_header = 1},
         line + "ethertype IPv4 (0x0800), length " + std::to_string(frame.size()) + ": " +
             text_of(ip, ip_print, {.print_link_header = 1}) + "\n"},
        {"unknown ethertype",
         {unknown, 138},
         {},
         line + "ethertype Unknown (0x1234), length 20: \n\t0x0000:  abcd                                     ..\n"},
        {"unknown ethertype, -q", {unknown, 138}, {.quiet = 1}, line + "Unknown Ethertype (0x1234), length 20: \n"},
        {"17 bytes", cut({frame, 138}, 17), {}, " [|ap1394]\n"},
    });
}

TEST(link_headers, fibre_channel)
{
    const bytes ip = inner_ipv4();
    const std::string ip_text = text_of(ip, ip_print);
    const bytes frame = concat({from_hex("1000 020000000002 1000 020000000001 aaaa03 000000 0800"), ip});
    run_cases({
        {"LLC payload", {frame, 122}, {}, ip_text + "\n"},
        {"-e",
         {frame, 122},
         {.print_link_header = 1},
         "02:00:00:00:00:01 > 02:00:00:00:00:02, length " + std::to_string(frame.size()) +
             ": LLC, dsap SNAP (0xaa) Individual, ssap SNAP (0xaa) Command, ctrl 0x03: oui Ethernet (0x000000), "
             "ethertype IPv4 (0x0800), length 24: " +
             text_of(ip, ip_print, {.print_link_header = 1}) + "\n"},
        {"15 bytes", cut({frame, 122}, 15), {}, " [|ipfc]\n"},
    });
}

TEST(link_headers, infiniband)
{
    const bytes ip6 = inner_ipv6();
    const bytes frame = concat({bytes(40, 0), from_hex("86dd 0000"), ip6});
    const bytes unknown = concat({bytes(40, 0), from_hex("1234 0000 abcd")});
    run_cases({
        {"-e names the protocol in capitals",
         {frame, 242},
         {.print_link_header = 1},
         "IPOIB, ethertype IPv6 (0x86dd), length " + std::to_string(frame.size()) + ": " +
             text_of(ip6, ip6_print, {.print_link_header = 1}) + "\n"},
        {"no -e", {frame, 242}, {}, text_of(ip6, ip6_print) + "\n"},
        {"unknown ethertype",
         {unknown, 242},
         {},
         ", ethertype Unknown (0x1234), length 46: \n\t0x0000:  abcd                                     ..\n"},
        {"unknown ethertype, -e -q",
         {unknown, 242},
         {.quiet = 1, .print_link_header = 1},
         "IPOIB, ethertype Unknown, length 46: \n"},
        {"40 bytes", cut({frame, 242}, 40), {}, " [|ipoib]\n"},
    });
}
