// Pseudo-headers that name the network protocol: null, enc, pflog, ipnet,
// raw and Symantec.
#include <gtest/gtest.h>

#include "dissect/core/nlpid.h"
#include "dissect/lower/atalk.h"
#include "dissect/lower/ipx.h"
#include "tests/dissect/lower/pseudo_header_test.h"

using dissect_test::options;
using dissect_test::packet;
using dissect_test::run_cases;
using frames::bytes;
using network_frames::dumped;
using network_frames::hex_dumped;
using namespace pseudo_header_test;

namespace
{

bytes swapped32(uint32_t v)
{
    return host32(__builtin_bswap32(v));
}

// pf log header: length, family, action, reason, interface, ruleset, rule,
// subrule, 16 unprinted bytes, direction, 3 bytes padding (64 bytes).
struct pflog_fields {
    uint8_t length = 61;
    uint8_t family = 2;
    uint8_t action = 0;
    uint8_t reason = 0;
    std::string interface = "em0";
    std::string ruleset;
    uint32_t rule = 3;
    uint32_t subrule = 0xffffffff;
    uint8_t direction = 1;
};

bytes pflog(const pflog_fields& f, const bytes& payload)
{
    bytes interface(16, 0);
    bytes ruleset(16, 0);
    memcpy(interface.data(), f.interface.data(), std::min<size_t>(16, f.interface.size()));
    memcpy(ruleset.data(), f.ruleset.data(), std::min<size_t>(16, f.ruleset.size()));
    bytes header = frames::concat({{f.length, f.family, f.action, f.reason},
                                   interface,
                                   ruleset,
                                   be32(f.rule),
                                   be32(f.subrule),
                                   bytes(16, 0xee),
                                   {f.direction, 0, 0, 0}});
    header.resize((f.length + 3u) & ~3u, 0);
    return frames::concat({header, payload});
}

// ipnet: version, family, hardware type, packet length, interface,
// group interface, source and destination zones.
bytes ipnet(uint8_t family, const bytes& payload)
{
    return frames::concat({{1, family},
                           be16(0),
                           be32(static_cast<uint32_t>(payload.size())),
                           be32(2),
                           be32(0),
                           be32(1),
                           be32(2),
                           payload});
}

bytes symantec(uint16_t type, const bytes& payload)
{
    return frames::concat({bytes(6, 0xab), be16(type), bytes(36, 0xcd), payload});
}

} // namespace

TEST(null, address_families)
{
    const bytes ip = inner_ipv4();
    const bytes ip6 = inner_ipv6();
    const bytes other = frames::from_hex("01 02 03 04");
    const bytes v4 = frames::concat({host32(2), ip});
    const bytes unknown = frames::concat({host32(99), other});
    run_cases({
        {"IPv4", {v4, 0}, {}, ip_text(ip) + "\n"},
        {"IPv4 written in the other byte order", {frames::concat({swapped32(2), ip}), 108}, {}, ip_text(ip) + "\n"},
        {"IPv4 with -e",
         {v4, 0},
         {.print_link_header = 1},
         "AF IPv4 (2)" + length_text(v4) + ip_text(ip, {.print_link_header = 1}) + "\n"},
        {"IPv4 with -e -q",
         {v4, 0},
         {.quiet = 1, .print_link_header = 1},
         "IPv4" + length_text(v4) + ip_text(ip, {.quiet = 1, .print_link_header = 1}) + "\n"},
        {"IPv6 family 24", {frames::concat({host32(24), ip6}), 0}, {}, ip_text(ip6) + "\n"},
        {"IPv6 family 30", {frames::concat({host32(30), ip6}), 0}, {}, ip_text(ip6) + "\n"},
        {"OSI", {frames::concat({host32(7), other}), 0}, {}, printer_text(other, isoclns_print) + "\n"},
        {"AppleTalk", {frames::concat({host32(16), other}), 0}, {}, printer_text(other, atalk_print) + "\n"},
        {"IPX", {frames::concat({host32(23), other}), 0}, {}, printer_text(other, ipx_print) + "\n"},
        {"unknown family: header text, then the dump",
         {unknown, 0},
         {},
         "AF Unknown (99)" + length_text(unknown) + dumped(other) + "\n"},
        {"unknown family with -e prints the header once",
         {unknown, 0},
         {.print_link_header = 1},
         "AF Unknown (99)" + length_text(unknown) + dumped(other) + "\n"},
        {"unknown family with -q", {unknown, 0}, {.quiet = 1}, "Unknown AF 99" + length_text(unknown) + "\n"},
        {"header cut", {v4, 0, 3}, {}, " [|null]\n"},
        {"the -x dump starts after the header", {v4, 0}, {.hex_dump = 1}, ip_text(ip) + hex_dumped(ip) + "\n"},
    });
}

TEST(enc, protection_flags)
{
    const bytes ip = inner_ipv4();
    const std::string ip_line = ip_text(ip);
    auto enc = [&](uint32_t family, uint32_t flags, const bytes& payload) {
        return frames::concat({host32(family), be32(0x1234), host32(flags), payload});
    };
    run_cases({
        {"unprotected", {enc(2, 0, ip), 109}, {}, "(unprotected): SPI 0x00001234: " + ip_line + "\n"},
        {"authentic and confidential",
         {enc(2, 0x0c00, ip), 109},
         {},
         "(authentic,confidential): SPI 0x00001234: " + ip_line + "\n"},
        {"authentic only", {enc(2, 0x0800, ip), 109}, {}, "(authentic): SPI 0x00001234: " + ip_line + "\n"},
        {"confidential only", {enc(2, 0x0400, ip), 109}, {}, "(confidential): SPI 0x00001234: " + ip_line + "\n"},
        {"an unnamed flag leaves the parenthesis open",
         {enc(2, 0x1800, ip), 109},
         {},
         "(authentic,SPI 0x00001234: " + ip_line + "\n"},
        {"family and flags of the other byte order",
         {frames::concat({swapped32(2), be32(0x1234), swapped32(0x0400), ip}), 109},
         {},
         "(confidential): SPI 0x00001234: " + ip_line + "\n"},
        {"IPv6", {enc(24, 0, inner_ipv6()), 109}, {}, "(unprotected): SPI 0x00001234: " + ip_text(inner_ipv6()) + "\n"},
        {"other families print nothing more", {enc(7, 0, ip), 109}, {}, "(unprotected): SPI 0x00001234: \n"},
        {"header cut", {enc(2, 0, ip), 109, 11}, {}, " [|enc]\n"},
    });
}

TEST(pflog, header)
{
    const bytes ip = inner_ipv4();
    const std::string ip_e = ip_text(ip, {.print_link_header = 1});
    const bytes other = frames::from_hex("01 02 03 04");
    const bytes anchored = pflog(
        {.action = 1, .reason = 14, .interface = "vio0", .ruleset = "anchor-x", .subrule = 7, .direction = 2}, ip);
    const bytes unnamed = pflog({.action = 3, .reason = 15, .direction = 3}, ip);
    const bytes unknown = pflog({.family = 7}, other);
    const bytes invalid = pflog({.length = 60}, ip);
    run_cases({
        {"IPv4 without -e", {pflog({}, ip), 117}, {}, ip_text(ip) + "\n"},
        {"IPv4 with -e, no subrule",
         {pflog({}, ip), 117},
         {.print_link_header = 1},
         "rule 3/0(match): pass in on em0: " + ip_e + "\n"},
        {"ruleset and subrule",
         {anchored, 117},
         {.print_link_header = 1},
         "rule 3.anchor-x.7/14(synproxy): block out on vio0: " + ip_e + "\n"},
        {"values without names",
         {unnamed, 117},
         {.print_link_header = 1},
         "rule 3/unkn(15): unkn(3) unkn(3) on em0: " + ip_e + "\n"},
        {"IPv6", {pflog({.family = 24}, inner_ipv6()), 117}, {}, ip_text(inner_ipv6()) + "\n"},
        {"unknown family prints the header, then the dump",
         {unknown, 117},
         {},
         "rule 3/0(match): pass in on em0: " + dumped(other) + "\n"},
        {"a header length of 65 is rounded to 68",
         {pflog({.length = 65}, ip), 117},
         {.hex_dump = 1},
         ip_text(ip) + hex_dumped(ip) + "\n"},
        {"a header length of 60 is refused",
         {invalid, 117},
         {.hex_dump = 1},
         "[pflog: invalid header length!]" + hex_dumped(bytes(invalid.begin() + 60, invalid.end())) + "\n"},
        {"header cut before 64 bytes", {pflog({}, ip), 117, 63}, {}, " [|pflog]\n"},
        {"stated header longer than captured", {pflog({.length = 100}, ip), 117, 90}, {}, " [|pflog]\n"},
    });
}

TEST(ipnet, header)
{
    const bytes ip = inner_ipv4();
    const bytes other = frames::from_hex("01 02 03 04");
    const bytes v4 = ipnet(2, ip);
    const bytes unknown = ipnet(7, other);
    run_cases({
        {"IPv4", {v4, 226}, {}, ip_text(ip) + "\n"},
        {"IPv4 with -e",
         {v4, 226},
         {.print_link_header = 1},
         "1 > 2, family IPv4 (2)" + length_text(v4) + ip_text(ip, {.print_link_header = 1}) + "\n"},
        {"IPv4 with -e -q",
         {v4, 226},
         {.quiet = 1, .print_link_header = 1},
         "1 > 2, IPv4" + length_text(v4) + ip_text(ip, {.quiet = 1, .print_link_header = 1}) + "\n"},
        {"IPv6", {ipnet(26, inner_ipv6()), 226}, {}, ip_text(inner_ipv6()) + "\n"},
        {"unknown family",
         {unknown, 226},
         {},
         "1 > 2, family Unknown (7)" + length_text(unknown) + dumped(other) + "\n"},
        {"unknown family with -q",
         {unknown, 226},
         {.quiet = 1},
         "1 > 2, Unknown Ethertype (0x0007)" + length_text(unknown) + "\n"},
        {"header cut", {v4, 226, 23}, {}, " [|ipnet]\n"},
    });
}

TEST(raw, version_nibble)
{
    const bytes ip = inner_ipv4();
    const bytes version5 = frames::from_hex("55 00 00 14");
    // The version nibble decides, whatever the link type says: a carrier
    // found there is one.
    const bytes fragment = frames::ip_first_fragment(6, frames::tcp({.options = bytes(20, 1)}, {}), 28, true);
    const bytes msdp =
        frames::ipv4({.protocol = 6}, frames::tcp({.destination_port = 639, .flags = 0x18}, frames::from_hex("01 00")));
    run_cases({
        {"IPv6 behind the IPv4 type, a first fragment its TCP options run past",
         {bytes(fragment.begin() + 14, fragment.end()), 228},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|28) 1024 > 80: Flags [S], seq 1, win 65535, options "
         "[nop,nop,nop,nop,nop,nop,nop,nop, [|tcp]\n"},
        {"IPv4 behind the IPv6 type, a segment that ends inside an MSDP message",
         {msdp, 229},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.639: Flags [P.], seq 1:3, ack 0, win 65535, length 2: msdp [|msdp]\n"},
        {"IPv4", {ip, 12}, {}, ip_text(ip) + "\n"},
        {"IPv4 with -e", {ip, 228}, {.print_link_header = 1}, "ip: " + ip_text(ip, {.print_link_header = 1}) + "\n"},
        {"IPv6", {inner_ipv6(), 229}, {}, ip_text(inner_ipv6()) + "\n"},
        {"another version", {version5, 12}, {}, ip_text(version5) + "\n"},
    });
}

TEST(symantec, header)
{
    const bytes ip = inner_ipv4();
    const bytes other = frames::from_hex("01 02 03 04");
    const bytes v4 = symantec(0x0800, ip);
    const bytes short_type = symantec(0x0500, other);
    const bytes unknown = symantec(0x1234, other);
    run_cases({
        {"IPv4", {v4, 99}, {}, ip_text(ip) + "\n"},
        {"IPv4 with -e",
         {v4, 99},
         {.print_link_header = 1},
         "ethertype IPv4 (0x0800)" + length_text(v4) + ip_text(ip, {.print_link_header = 1}) + "\n"},
        {"IPv4 with -e -q",
         {v4, 99},
         {.quiet = 1, .print_link_header = 1},
         "IPv4" + length_text(v4) + ip_text(ip, {.quiet = 1, .print_link_header = 1}) + "\n"},
        {"an 802.3 length is no ethertype",
         {short_type, 99},
         {},
         "invalid ethertype 1280" + length_text(short_type) + dumped(other) + "\n"},
        {"unknown ethertype",
         {unknown, 99},
         {},
         "ethertype Unknown (0x1234)" + length_text(unknown) + dumped(other) + "\n"},
        {"unknown ethertype with -e -q",
         {unknown, 99},
         {.quiet = 1, .print_link_header = 1},
         "Unknown Ethertype (0x1234)" + length_text(unknown) + "\n"},
        {"header cut", {v4, 99, 43}, {}, " [|symantec]\n"},
    });
}
