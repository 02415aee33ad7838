#include <gtest/gtest.h>

#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/lower/mpls.h"
#include "tests/dissect/core/network_frames.h"
#include "tests/dissect/lower/tunnel_test.h"

using dissect_test::runner;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using tunnel_test::printer_case;

namespace
{

// label << 12 | tc << 9 | S << 8 | ttl
bytes entry(uint32_t label, uint32_t tc, bool bottom, uint32_t ttl)
{
    const uint32_t word = label << 12 | tc << 9 | (bottom ? 0x100u : 0u) | ttl;
    return {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
            static_cast<uint8_t>(word)};
}

void run_mpls_cases(const std::vector<printer_case>& cases)
{
    tunnel_test::run_printer_cases(cases, mpls_print);
}

} // namespace

TEST(mpls, label_stack_and_payload_choice)
{
    const bytes ip4 = tunnel_test::inner_ipv4();
    const bytes ip6 = tunnel_test::inner_ipv6();
    const std::string ip4_text = tunnel_test::inner_text(ip4, ip_print);
    const std::string ip4_text_v = tunnel_test::inner_text(ip4, ip_print, {.verbose = 1});
    const std::string ip6_text = tunnel_test::inner_text(ip6, ip6_print);
    const bytes odd_payload = from_hex("44 01 02 03");
    const std::string odd_dump = network_frames::dumped(odd_payload);
    run_mpls_cases({
        {"explicit NULL over IPv4",
         concat({entry(0, 0, true, 64), ip4}),
         {},
         "MPLS (label 0, tc 0, [S], ttl 64) " + ip4_text},
        {"-v names the reserved label",
         concat({entry(0, 0, true, 64), ip4}),
         {.verbose = 1},
         "MPLS (label 0 (IPv4 explicit NULL), tc 0, [S], ttl 64)\n\t" + ip4_text_v},
        {"implicit NULL is IPv4 whatever follows",
         concat({entry(3, 0, true, 1), ip4}),
         {},
         "MPLS (label 3, tc 0, [S], ttl 1) " + ip4_text},
        {"IPv6 explicit NULL", concat({entry(2, 0, true, 1), ip6}), {}, "MPLS (label 2, tc 0, [S], ttl 1) " + ip6_text},
        {"IPv4 told by its first byte",
         concat({entry(1000, 7, true, 255), ip4}),
         {},
         "MPLS (label 1000, tc 7, [S], ttl 255) " + ip4_text},
        {"IPv6 told by its first byte",
         concat({entry(1000, 0, true, 9), ip6}),
         {},
         "MPLS (label 1000, tc 0, [S], ttl 9) " + ip6_text},
        {"three entries under -v",
         concat({entry(16, 5, false, 1), entry(7, 0, false, 2), entry(1048575, 0, true, 3)}),
         {.verbose = 1},
         "MPLS (label 16, tc 5, ttl 1)\n\t(label 7 (rsvd), tc 0, ttl 2)\n\t(label 1048575, tc 0, [S], ttl 3)"},
        {"three entries without -v",
         concat({entry(16, 5, false, 1), entry(7, 0, false, 2), entry(17, 0, true, 3)}),
         {},
         "MPLS (label 16, tc 5, ttl 1) (label 7, tc 0, ttl 2) (label 17, tc 0, [S], ttl 3)"},
        {"OSI payload",
         concat({entry(100, 0, true, 3), from_hex("81 01")}),
         {.verbose = 1},
         "MPLS (label 100, tc 0, [S], ttl 3)\n\t (invalid)"},
        {"unknown payload goes to the default printer",
         concat({entry(100, 0, true, 3), odd_payload}),
         {},
         "MPLS (label 100, tc 0, [S], ttl 3)" + odd_dump},
        {"... which -q silences",
         concat({entry(100, 0, true, 3), odd_payload}),
         {.quiet = 1},
         "MPLS (label 100, tc 0, [S], ttl 3)"},
    });
}

TEST(mpls, short_and_cut_stacks)
{
    run_mpls_cases({
        {"length 0", from_hex("01"), {}, "MPLS (invalid)", 0},
        {"nothing after the bottom entry", entry(16, 0, true, 1), {}, "MPLS (label 16, tc 0, [S], ttl 1)"},
        {"no bottom entry before the length runs out",
         concat({entry(16, 0, false, 1), from_hex("0102")}),
         {},
         "MPLS (label 16, tc 0, ttl 1) (invalid)"},
        {"... and its leftover bytes not captured",
         concat({entry(16, 0, false, 1), from_hex("0102")}),
         {},
         "MPLS (label 16, tc 0, ttl 1) (invalid) [|mpls]",
         std::nullopt,
         5},
        {"second entry not captured",
         concat({entry(16, 0, false, 1), entry(17, 0, true, 1)}),
         {},
         "MPLS (label 16, tc 0, ttl 1) [|mpls]",
         std::nullopt,
         6},
        {"payload byte not captured", entry(16, 0, true, 1), {}, "MPLS (label 16, tc 0, [S], ttl 1) [|mpls]", 8},
    });
}

TEST(mpls, reached_by_ethertype)
{
    const bytes ip4 = tunnel_test::inner_ipv4();
    const std::string ip4_text = tunnel_test::inner_text(ip4, ip_print);
    runner r;
    for (uint16_t type : {0x8847, 0x8848}) {
        const bytes frame = frames::ethernet({.type = type}, concat({entry(0, 0, true, 64), ip4}));
        EXPECT_EQ(r.dissect({frame}), "MPLS (label 0, tc 0, [S], ttl 64) " + ip4_text + "\n") << type;
    }
}
