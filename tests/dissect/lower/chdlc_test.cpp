#include <gtest/gtest.h>

#include "dissect/core/context.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/lower/chdlc.h"
#include "dissect/lower/mpls.h"
#include "tests/dissect/lower/serial_link_test.h"

using dissect_test::options;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using serial_link_test::be16;
using serial_link_test::be32;
using serial_link_test::inner_ipv4;
using serial_link_test::inner_ipv6;
using serial_link_test::inner_text;
using serial_link_test::printer_case;

namespace
{

bytes chdlc(uint8_t address, uint16_t protocol, const bytes& payload)
{
    return concat({{address, 0x00}, be16(protocol), payload});
}

bytes slarp(uint32_t code, const bytes& rest)
{
    return chdlc(0x8f, 0x8035, concat({be32(code), rest}));
}

bytes keepalive(uint32_t mine, uint32_t yours, uint16_t reliability, const bytes& more = {})
{
    return slarp(2, concat({be32(mine), be32(yours), be16(reliability), more}));
}

} // namespace

TEST(chdlc, header_and_payloads)
{
    const bytes ip4 = inner_ipv4();
    const bytes ip6 = inner_ipv6();
    const options e{.print_link_header = 1};
    const options x{.hex_dump = 1};
    const std::string ip4_text = inner_text(ip4, ip_print);
    const std::string ip4_len = std::to_string(ip4.size() + 4);
    const bytes mpls = concat({from_hex("00 00 01 40"), ip4});
    run_cases({
        {"IPv4", {chdlc(0x0f, 0x0800, ip4), 104}, {}, ip4_text + "\n"},
        {"IPv4 under -e",
         {chdlc(0x0f, 0x0800, ip4), 104},
         e,
         "unicast, ethertype IPv4 (0x0800), length " + ip4_len + ": " + inner_text(ip4, ip_print, e) + "\n"},
        {"IPv6 broadcast under -e",
         {chdlc(0x8f, 0x86dd, ip6), 112},
         e,
         "bcast, ethertype IPv6 (0x86dd), length " + std::to_string(ip6.size() + 4) + ": " +
             inner_text(ip6, ip6_print, e) + "\n"},
        {"MPLS", {chdlc(0x0f, 0x8847, mpls), 104}, {}, inner_text(mpls, mpls_print) + "\n"},
        {"MPLS multicast", {chdlc(0x0f, 0x8848, mpls), 104}, {}, inner_text(mpls, mpls_print) + "\n"},
        {"unknown protocol, the header is 4 bytes",
         {chdlc(0x0f, 0x1234, from_hex("aa bb")), 104},
         x,
         "unknown CHDLC protocol (0x1234)\n\t0x0000:  aabb\n"},
        {"unknown protocol and address under -e",
         {chdlc(0x20, 0x1234, from_hex("aa bb")), 104},
         e,
         "0x20, ethertype Unknown (0x1234), length 6: \n"},
        {"OSI with a pad byte",
         {chdlc(0x0f, 0xfefe, from_hex("00 83 01")), 104},
         x,
         " (invalid)\n\t0x0000:  0083 01\n"},
        {"OSI with a pad byte, cut",
         {chdlc(0x0f, 0xfefe, from_hex("00 83 01")), 104, std::nullopt, 40},
         x,
         " [|isis]\n\t0x0000:  0083 01\n"},
        // The packet is abandoned, so the dump starts at the frame's first byte.
        {"OSI cut before its NLPID",
         {chdlc(0x0f, 0xfefe, from_hex("00 83 01")), 104, 5},
         x,
         " [|chdlc]\n\t0x0000:  0f00 fefe 00\n"},
        {"OSI payload of one byte", {chdlc(0x0f, 0xfefe, from_hex("00")), 104}, x, " (invalid)\n"},
        {"3-byte frame", {from_hex("0f 00 08"), 104}, x, " (invalid)\n"},
        {"protocol not captured", {chdlc(0x0f, 0x0800, ip4), 104, 3}, {}, " [|chdlc]\n"},
        {"reached through PPP in HDLC framing",
         {chdlc(0x0f, 0x1234, from_hex("aa bb")), 50},
         x,
         "unknown CHDLC protocol (0x1234)\n\t0x0000:  aabb\n"},
        {"... broadcast too", {chdlc(0x8f, 0x0800, ip4), 50}, {}, ip4_text + "\n"},
    });

    serial_link_test::run_printer_cases(
        {
            {"a short frame answers the bytes captured", from_hex("0f 00 08 00 45"), {}, " (invalid)", 5, 3},
            {"a whole header answers 4", chdlc(0x0f, 0x1234, {}), {}, "unknown CHDLC protocol (0x1234)", 4},
        },
        [](dissect_context* ctx, const uint8_t* p, uint32_t length) {
            return chdlc_print(ctx, {p, length});
        });
}

TEST(chdlc, slarp)
{
    const options v{.verbose = 1};
    const options vv{.verbose = 2};
    const bytes request = slarp(0, bytes(10, 0));
    const bytes reply = slarp(1, concat({from_hex("c0 00 02 01 ff ff ff 00"), bytes(2, 0)}));
    const bytes uptime = keepalive(1, 2, 0xffff, be32(90061000));
    const bytes junk = keepalive(1, 2, 0xffff, concat({be32(90061000), from_hex("aa bb")}));
    const std::string keepalive_text = "keepalive: mineseen=0x00000001, yourseen=0x00000002, reliability=0xffff";
    run_cases({
        {"request", {request, 104}, {}, "SLARP (length: 14), request\n"},
        {"reply", {reply, 104}, {}, "SLARP (length: 14), reply 192.0.2.1/255.255.255.0\n"},
        {"keepalive", {keepalive(1, 2, 0xffff), 104}, {}, "SLARP (length: 14), " + keepalive_text + "\n"},
        {"keepalive with uptime",
         {uptime, 104},
         {},
         "SLARP (length: 18), " + keepalive_text + ", link uptime=1d1h1m1s\n"},
        {"trailing junk under -v",
         {junk, 104},
         v,
         "SLARP (length: 20), " + keepalive_text + ", link uptime=1d1h1m1s, (trailing junk: 2 bytes)\n"},
        {"trailing junk is silent without -v",
         {junk, 104},
         {},
         "SLARP (length: 20), " + keepalive_text + ", link uptime=1d1h1m1s\n"},
        {"-vv dumps after the code",
         {keepalive(1, 2, 0xffff), 104},
         vv,
         "SLARP (length: 14), " + keepalive_text + "\n\t0x0000:  0000 0001 0000 0002 ffff\n"},
        {"unknown code",
         {slarp(7, from_hex("01 02 03 04 05 06 07 08 09 0a")), 104},
         {},
         "SLARP (length: 14), 0x07 unknown\n\t0x0000:  0102 0304 0506 0708 090a\n"},
        {"unknown code is dumped once at -vv",
         {slarp(7, from_hex("01 02 03 04 05 06 07 08 09 0a")), 104},
         vv,
         "SLARP (length: 14), 0x07 unknown\n\t0x0000:  0102 0304 0506 0708 090a\n"},
        {"13 bytes", {slarp(0, bytes(9, 0)), 104}, {}, "SLARP (length: 13),  (invalid)\n"},
        {"13 bytes, cut as well: too short all the same",
         {slarp(0, bytes(9, 0)), 104, 15},
         {},
         "SLARP (length: 13),  (invalid)\n"},
        {"14 bytes not all captured", {request, 104, 17}, {}, "SLARP (length: 14),  [|chdlc_slarp]\n"},
        {"uptime not captured", {uptime, 104, 20}, {}, "SLARP (length: 18), " + keepalive_text + " [|chdlc_slarp]\n"},
    });
}
