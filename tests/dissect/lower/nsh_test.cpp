// Network Service Header: base and service path headers, metadata of both
// types and the hand-off to the inner packet.
#include <gtest/gtest.h>

#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/lower/nsh.h"
#include "tests/dissect/lower/tunnel_test.h"

using frames::bytes;
using frames::concat;
using frames::from_hex;
using tunnel_test::printer_case;

namespace
{

void run_nsh_cases(const std::vector<printer_case>& cases)
{
    tunnel_test::run_printer_cases(cases, nsh_print);
}

// Service path 0x000123, service index 0xff.
const bytes path = from_hex("000123ff");
const bytes contexts = from_hex("00000001 00000002 00000003 00000004");
const std::string path_text = "service-path-id 0x000123, service-index 0xff";

} // namespace

TEST(nsh, fixed_metadata_and_inner_packets)
{
    const bytes ip4 = tunnel_test::inner_ipv4();
    const std::string ip4_text = tunnel_test::inner_text(ip4, ip_print);
    const std::string ip4_text_v = tunnel_test::inner_text(ip4, ip_print, {.verbose = 3});
    const bytes ip6 = tunnel_test::inner_ipv6();
    const bytes ether = tunnel_test::inner_ethernet();
    // TTL 63, 6 words, metadata type 1; next protocol in the last byte.
    const bytes md1 = concat({from_hex("0fc60101"), path, contexts, ip4});
    const bytes md1_o_flag = concat({from_hex("2fc60101"), path, contexts, ip4});
    run_nsh_cases({
        {"IPv4", md1, {}, "NSH, flags [none], " + path_text + ": " + ip4_text},
        {"-vvv",
         md1,
         {.verbose = 3},
         "NSH, ver 0, flags [none], TTL 63, length 6, md type 1, next-protocol IPv4, " + path_text +
             "\n        Context[00]: 0x00000001\n        Context[01]: 0x00000002"
             "\n        Context[02]: 0x00000003\n        Context[03]: 0x00000004\n    " +
             ip4_text_v},
        {"-vv names the next protocol but decodes no metadata",
         md1_o_flag,
         {.verbose = 2},
         "NSH, ver 0, flags [O], next-protocol IPv4, " + path_text + "\n    " +
             tunnel_test::inner_text(ip4, ip_print, {.verbose = 2})},
        {"IPv6",
         concat({from_hex("0fc60102"), path, contexts, ip6}),
         {},
         "NSH, flags [none], " + path_text + ": " + tunnel_test::inner_text(ip6, ip6_print)},
        {"Ethernet",
         concat({from_hex("0fc60103"), path, contexts, ether}),
         {},
         "NSH, flags [none], " + path_text + ": " + tunnel_test::inner_ether_text(ether)},
        {"MPLS is not followed",
         concat({from_hex("0fc60105"), path, contexts, ip4}),
         {.verbose = 2},
         "NSH, ver 0, flags [none], next-protocol MPLS, " + path_text + "\n    ERROR: unknown-next-protocol"},
        {"unnamed next protocol and metadata type",
         concat({from_hex("0fc60709"), path, contexts}),
         {.verbose = 3},
         "NSH, ver 0, flags [none], TTL 63, length 6, md type unknown (0x07), next-protocol unknown (0x09), " +
             path_text + "\n    ERROR: unknown-next-protocol"},
        {"5 words of type 1 under -vvv",
         concat({from_hex("0fc50101"), path, from_hex("00000001 00000002 00000003"), ip4}),
         {.verbose = 3},
         "NSH, ver 0, flags [none], TTL 63, length 5, md type 1, next-protocol IPv4, " + path_text +
             " (length for the MD type) (invalid)"},
        {"5 words of type 1 skipped without -v",
         concat({from_hex("0fc50101"), path, from_hex("00000001 00000002 00000003"), ip4}),
         {},
         "NSH, flags [none], " + path_text + ": " + ip4_text},
    });
}

TEST(nsh, variable_metadata)
{
    const bytes ip4 = tunnel_test::inner_ipv4();
    // Two TLVs in 3 metadata words; the length byte's top bit is not part of the length.
    const bytes tlvs = concat({from_hex("00050201"), path, from_hex("0001 02 83 aabbcc00  0004 05 00"), ip4});
    run_nsh_cases({
        {"TLVs under -vvv",
         tlvs,
         {.verbose = 3},
         "NSH, ver 0, flags [none], TTL 0, length 5, md type 2, next-protocol IPv4, " + path_text +
             "\n        TLV Class 1, Type 2, Len 3\n            Value: 0xaa:bb:cc\n        TLV Class 4, Type 5, Len "
             "0\n    " +
             tunnel_test::inner_text(ip4, ip_print, {.verbose = 3})},
        {"TLVs skipped under -v",
         tlvs,
         {.verbose = 1},
         "NSH, flags [none], " + path_text + "\n    " + tunnel_test::inner_text(ip4, ip_print, {.verbose = 1})},
        {"value longer than the metadata",
         from_hex("00040201 000123ff 0102 03 05 00000000"),
         {.verbose = 3},
         "NSH, ver 0, flags [none], TTL 0, length 4, md type 2, next-protocol IPv4, " + path_text +
             "\n        TLV Class 258, Type 3, Len 5 (length too big) (invalid)"},
        {"padding not captured",
         tlvs,
         {.verbose = 3},
         "NSH, ver 0, flags [none], TTL 0, length 5, md type 2, next-protocol IPv4, " + path_text +
             "\n        TLV Class 1, Type 2, Len 3\n            Value: 0xaa:bb:cc [|nsh]",
         std::nullopt,
         8 + 7},
    });
}

TEST(nsh, malformed_and_cut)
{
    const bytes md1 = concat({from_hex("0fc60101"), path, contexts});
    run_nsh_cases({
        {"shorter than two words", from_hex("0fc60101 000123"), {}, " (packet length 7 < 8) (invalid)"},
        {"version 1", from_hex("4fc60101 000123ff"), {}, "NSH, "},
        {"version 1 under -vv", from_hex("4fc60101 000123ff"), {.verbose = 2}, "NSH, ver 1, "},
        {"more words than the packet",
         md1,
         {},
         "NSH, flags [none],  (too many headers for packet length 20) (invalid)",
         20},
        {"one word",
         from_hex("00010101 000123ff"),
         {},
         "NSH, flags [none], " + path_text + " (less than two headers) (invalid)"},
        {"metadata not captured", md1, {}, "NSH, flags [none], " + path_text + " [|nsh]", std::nullopt, 16},
        {"service path not captured", md1, {}, "NSH, flags [none],  [|nsh]", std::nullopt, 6},
    });
}

TEST(nsh, reached_by_its_ethertype)
{
    const bytes nsh = from_hex("0fc60105 000123ff 00000001 00000002 00000003 00000004");
    dissect_test::run_cases({
        {"ethertype 0x894f",
         {frames::ethernet({.type = 0x894f}, nsh), 1},
         {},
         "NSH, flags [none], " + path_text + ": ERROR: unknown-next-protocol\n"},
    });
}
