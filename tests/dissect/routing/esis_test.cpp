#include <gtest/gtest.h>

#include "tests/dissect/routing/osi_test.h"

using frames::bytes;
using frames::concat;
using frames::from_hex;
using osi_test::dump;
using osi_test::esis;
using osi_test::hex16;
using osi_test::run_isoclns_cases;

namespace
{

constexpr uint8_t redirect = 6;
constexpr uint8_t esh = 2;
constexpr uint8_t ish = 4;

const bytes net = from_hex("0a 49 0001 1921 6800 1001 00");
const std::string net_text = "49.0001.1921.6800.1001.00";
const bytes destination = from_hex("0a 49 0001 1111 1111 1111 00");
const std::string destination_text = "49.0001.1111.1111.1111.00";

// The -v header line of a PDU built by esis().
std::string head(const bytes& pdu, const std::string& type, const std::string& verdict = " (correct)")
{
    return "ES-IS, length " + std::to_string(pdu.size()) + "\n\t" + type + ", v: 1, checksum: " + hex16(pdu, 7) +
           verdict + ", holding time: 30s, length indicator: " + std::to_string(pdu[1]);
}

std::string upper_hex(const bytes& b)
{
    std::string text;
    char pair[3];
    for (uint8_t byte : b) {
        snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

} // namespace

TEST(esis, header)
{
    const bytes hello = esis(ish, net);
    const bytes li10 = esis(ish, from_hex("00"), 30, 10);
    const bytes v2 = concat({from_hex("82 14 02"), bytes(hello.begin() + 3, hello.end())});
    run_isoclns_cases({
        {"IS hello", hello, {}, "ES-IS, ISH, length 20"},
        {"-e", hello, {.print_link_header = 1}, "OSI NLPID ES-IS (0x82): ISH, length 20"},
        {"two bytes", from_hex("82 01"), {}, "ES-ISno header at all!"},
        {"two bytes with -q", from_hex("82 01"), {.quiet = 1}, "ES-ISbad pkt!"},
        {"version 2", v2, {}, "ES-IS version 2 packet not supported"},
        {"header longer than the PDU", hello, {}, "ES-IS length indicator(20) > PDU size (15)!", 15},
        {"length indicator 10", li10, {}, "ES-IS length indicator 10 < min PDU size:" + upper_hex(li10)},
        {"fixed header cut", hello, {}, "ES-IS [|esis]", {}, 5},
        {"unknown type", esis(7, from_hex("0102 0304")), {}, "ES-IS, unknown type (7), length 13"},
    });
}

TEST(esis, reached_from_llc)
{
    // The frame's padding lies after the PDU's 5 bytes.
    const bytes hello = esis(ish, net);
    const bytes frame = frames::ethernet({.type = 3 + 5}, concat({from_hex("fefe03"), hello, bytes(26, 0)}));
    dissect_test::run_cases({
        {"a PDU shorter than its fixed header", {frame}, {}, "ES-IS length indicator(20) > PDU size (5)!\n"},
    });
}

TEST(esis, bodies)
{
    const bytes hello = esis(ish, net);
    const bytes es_hello = esis(esh, concat({from_hex("02"), destination, net}));
    const bytes mac_redirect = esis(redirect, concat({destination, from_hex("06 020000000001 00")}));
    const bytes long_snpa = concat({from_hex("14"), from_hex("0102030405060708090a0b0c0d0e0f1011121314")});
    const bytes hex_redirect = esis(redirect, concat({destination, long_snpa, net}));
    const bytes unknown = esis(7, from_hex("0102 0304"));
    run_isoclns_cases({
        {"IS hello", hello, {.verbose = 1}, head(hello, "ISH (4)") + "\n\t  NET (length: 10): " + net_text},
        {"-vv dumps the fixed header",
         hello,
         {.verbose = 2},
         head(hello, "ISH (4)") + dump(bytes(hello.begin(), hello.begin() + 9), "\n\t") +
             "\n\t  NET (length: 10): " + net_text},
        {"ES hello",
         es_hello,
         {.verbose = 1},
         head(es_hello, "ESH (2)") + "\n\t  Number of Source Addresses: 2\n\t  NET (length: 10): " + destination_text +
             "\n\t  NET (length: 10): " + net_text},
        {"redirect to a MAC address without a NET",
         mac_redirect,
         {.verbose = 1},
         head(mac_redirect, "redirect (6)") + "\n\t  " + destination_text +
             "\n\t  SNPA (length: 6): 02:00:00:00:00:01"},
        {"redirect with a long SNPA and a NET",
         hex_redirect,
         {.verbose = 1},
         head(hex_redirect, "redirect (6)") + "\n\t  " + destination_text +
             "\n\t  SNPA (length: 20): 01:02:03:04:05:06:07:08:09:0a:0b:0c:0d:0e:0f:10:11:12:13:14"
             "\n\t  NET (length: 10) " +
             net_text},
        {"unknown type: the rest is dumped",
         unknown,
         {.verbose = 1},
         head(unknown, "unknown type: 7 (7)") + dump(from_hex("0102 0304"), "\n\t  ")},
        {"unknown type with -vv: only the fixed header",
         unknown,
         {.verbose = 2},
         head(unknown, "unknown type: 7 (7)") + dump(bytes(unknown.begin(), unknown.begin() + 9), "\n\t")},
    });
}

TEST(esis, malformed_bodies)
{
    // The header ends before an item whose bytes are captured.
    const bytes long_net = esis(ish, concat({from_hex("0c"), bytes(12, 0x49)}), 30, 20);
    const bytes short_esh = esis(esh, concat({from_hex("02"), destination, net}), 30, 21);
    const bytes short_redirect = esis(redirect, concat({destination, from_hex("06 020000000001 00")}), 30, 27);
    run_isoclns_cases({
        {"NET longer than the header", long_net, {.verbose = 1}, head(long_net, "ISH (4)") + ", bad ish/li"},
        {"second address outside the header",
         short_esh,
         {.verbose = 1},
         head(short_esh, "ESH (2)") + "\n\t  Number of Source Addresses: 2\n\t  NET (length: 10): " + destination_text +
             ", bad esh/li"},
        {"redirect without a NET length",
         short_redirect,
         {.verbose = 1},
         head(short_redirect, "redirect (6)") + "\n\t  " + destination_text + ", bad redirect/li"},
        {"NET not captured",
         esis(ish, net),
         {.verbose = 1},
         head(esis(ish, net), "ISH (4)", " (unverified)") + " [|esis]",
         {},
         15},
    });
}

TEST(esis, options)
{
    auto with = [](const bytes& options) { return esis(ish, concat({net, options})); };
    const std::string net_line = "\n\t  NET (length: 10): " + net_text;
    const bytes supported = with(from_hex("81 02 cc 8e c6 02 0258"));
    const bytes bad_time = with(from_hex("c6 03 000102"));
    const bytes mask = with(from_hex("e1 02 ffff"));
    const bytes dangling = with(from_hex("00"));
    const bytes too_long = with(from_hex("81 05 cc"));
    run_isoclns_cases({
        {"protocols and configuration time",
         supported,
         {.verbose = 1},
         head(supported, "ISH (4)") + net_line +
             "\n\t  Protocols supported Option #129, length 2, value: IPv4 (0xcc), IPv6 (0x8e)"
             "\n\t  ES Configuration Time Option #198, length 2, value: 600s"},
        {"-vv dumps every value",
         supported,
         {.verbose = 2},
         head(supported, "ISH (4)") + dump(bytes(supported.begin(), supported.begin() + 9), "\n\t") + net_line +
             "\n\t  Protocols supported Option #129, length 2, value: IPv4 (0xcc), IPv6 (0x8e)\n\t  0x0000:  cc8e"
             "\n\t  ES Configuration Time Option #198, length 2, value: 600s\n\t  0x0000:  0258"},
        {"configuration time of 3 bytes",
         bad_time,
         {.verbose = 1},
         head(bad_time, "ISH (4)") + net_line +
             "\n\t  ES Configuration Time Option #198, length 3, value: (bad length)"},
        {"other options are dumped",
         mask,
         {.verbose = 1},
         head(mask, "ISH (4)") + net_line + "\n\t  Address Mask Option #225, length 2, value: \n\t  0x0000:  ffff"},
        {"one byte left", dangling, {.verbose = 1}, head(dangling, "ISH (4)") + net_line + ", bad opts/li"},
        {"option longer than the header",
         too_long,
         {.verbose = 1},
         head(too_long, "ISH (4)") + net_line + ", opt (129) too long"},
    });
}
