#include <gtest/gtest.h>

#include "dissect/core/context.h"
#include "dissect/core/icmp6_internal.h"
#include "tests/dissect/core/icmp6_support.h"

using dissect_test::options;
using dissect_test::runner;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::ipv6_address;

namespace
{

struct option_case {
    const char* what;
    bytes list;
    std::string expected;
    int result = 0;
    options opts = {};
    int length = -1; // the list's length as the message gives it; -1: all of it
};

void run_option_cases(const std::vector<option_case>& cases)
{
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r(c.opts);
        int result = 99;
        std::string text = icmp6_test::icmp6_body_text(r, c.list, c.length,
                                                       [&](dissect_context* ctx, const uint8_t* p, uint32_t length) {
                                                           result = nd_option_list_print(ctx, {p, length});
                                                       });
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(result, c.result);
    }
}

const std::string mtu_text = "\n\t  mtu option (5), length 8 (1):  1500";
const bytes mtu = from_hex("0501 0000 0000 05dc");

} // namespace

TEST(nd_options, link_prefix_and_mtu)
{
    bytes prefix = concat({from_hex("0304 40c0 ffff ffff 0000 0e10 0000 0000"), ipv6_address("2001:db8::")});
    run_option_cases({
        {"source link-address", from_hex("0101 0200 0000 0001"),
         "\n\t  source link-address option (1), length 8 (1): 02:00:00:00:00:01"},
        {"longer link-address", from_hex("0202 0011 2233 4455 6677 8899 aabb ccdd"),
         "\n\t  destination link-address option (2), length 16 (2): 00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd"},
        {"prefix information", prefix,
         "\n\t  prefix info option (3), length 32 (4): 2001:db8::/64, Flags [onlink, auto], valid time infinity, "
         "pref. time 3600s"},
        // The prefix field would reach into the option after it, which still prints.
        {"prefix information too short",
         concat({from_hex("0303 4000 0000 0000 0000 0000 0000 0000"), from_hex("2001 0db8 0000 0000"), mtu}),
         "\n\t  prefix info option (3), length 24 (3): badlen" + mtu_text},
        {"prefix information longer than its fields",
         concat({from_hex("0305 40c0 ffff ffff 0000 0e10 0000 0000"), ipv6_address("2001:db8::"), bytes(8), mtu}),
         "\n\t  prefix info option (3), length 40 (5): 2001:db8::/64badlen, Flags [onlink, auto], valid time "
         "infinity, pref. time 3600s" +
             mtu_text},
        {"mtu", mtu, mtu_text},
        {"mtu of the wrong length", from_hex("0502 0000 0000 05dc 0000 0000 0000 0000"),
         "\n\t  mtu option (5), length 16 (2):  1500bad option length"},
        {"interval and home agent", from_hex("0701 0000 0000 03e8 0801 0000 0005 0258"),
         "\n\t  advertisement interval option (7), length 8 (1):  1000ms"
         "\n\t  homeagent information option (8), length 8 (1):  preference 5, lifetime 600"},
        {"redirected header dumped from its type", from_hex("0401 0000 0000 0000"),
         "\n\t  redirected header option (4), length 8 (1): \n\t    0x0000:  0401 0000 0000 0000"},
        {"each body dumped at -vv", mtu, mtu_text + "\n\t    0x0000:  0000 0000 05dc", 0, {.verbose = 2}},
    });
}

TEST(nd_options, route_information)
{
    run_option_cases({
        {"no prefix bytes", from_hex("1801 0000 0000 0708"),
         "\n\t  route info option (24), length 8 (1):  ::/0, pref=medium, lifetime=1800s"},
        {"half a prefix", from_hex("1802 2008 ffff ffff 2001 0db8 0000 0000"),
         "\n\t  route info option (24), length 16 (2):  2001:db8::/32, pref=high, lifetime=infinity"},
        {"whole prefix", concat({from_hex("1803 8018 0000 003c"), ipv6_address("2001:db8:0:1::1")}),
         "\n\t  route info option (24), length 24 (3):  2001:db8:0:1::1/128, pref=low, lifetime=60s"},
        {"too long", concat({from_hex("1804 8018 0000 003c"), bytes(24)}),
         "\n\t  route info option (24), length 32 (4):  (invalid)", -1},
    });
}

TEST(nd_options, name_servers)
{
    bytes names = concat({from_hex("1f04 0000 0000 0258"), from_hex("07"), frames::text("example"), from_hex("03"),
                          frames::text("com"), from_hex("00 03"), frames::text("lan"), from_hex("00"), bytes(6)});
    run_option_cases({
        {"recursive servers",
         concat({from_hex("1905 0000 0000 0258"), ipv6_address("2001:db8::53"), ipv6_address("2001:db8::54")}),
         "\n\t  rdnss option (25), length 40 (5):  lifetime 600s, addr: 2001:db8::53 addr: 2001:db8::54"},
        {"search list", names, "\n\t  dnssl option (31), length 32 (4):  lifetime 600s, domain(s): example.com. lan."},
        {"name running past its option, then a whole option",
         concat({from_hex("1f02 0000 0000 0258 07"), frames::text("example"), mtu}),
         "\n\t  dnssl option (31), length 16 (2):  lifetime 600s, domain(s): badlen" + mtu_text},
        {"bad name", from_hex("1f02 0000 0000 0258 4200 0000 0000 0000"),
         "\n\t  dnssl option (31), length 16 (2):  lifetime 600s, domain(s): <ELT 2> [|icmp6]", -1},
    });
}

TEST(nd_options, walk_ends)
{
    bytes unknown = from_hex("c801 0102 0304 0506");
    run_option_cases({
        {"zero length", from_hex("0100 0000 0000 0000"), " (invalid)", -1},
        {"option past the capture", from_hex("0102 0000 0000 0000"), " [|icmp6]", -1, {}, 16},
        {"option past the message", from_hex("0102 0000 0000 0000"), " (invalid)", -1},
        {"length byte not captured", concat({mtu, from_hex("05")}), mtu_text + " [|icmp6]", -1, {}, 10},
        {"cut where the next option starts", mtu, mtu_text + " [|icmp6]", -1, {}, 16},
        {"cut where the list starts", {}, " [|icmp6]", -1, {}, 8},
        {"one byte left in the message", concat({mtu, from_hex("05")}), mtu_text + " (invalid)", -1},
        {"message length used up", concat({mtu, mtu}), mtu_text, 0, {}, 8},
        {"unknown type ends the list at -v",
         concat({unknown, mtu}),
         "\n\t  unknown option (200), length 8 (1): \n\t  0x0000:  0102 0304 0506",
         0,
         {.verbose = 1}},
        {"unknown type dumped and passed at -vv",
         concat({unknown, mtu}),
         "\n\t  unknown option (200), length 8 (1): \n\t    0x0000:  0102 0304 0506" + mtu_text +
             "\n\t    0x0000:  0000 0000 05dc",
         0,
         {.verbose = 2}},
        {"empty list", {}, "", 0},
    });
}

TEST(nd_options, lifetime_text)
{
    char text[lifetime_text_size];
    EXPECT_STREQ(lifetime_text(text, 0xffffffff), "infinity");
    EXPECT_STREQ(lifetime_text(text, 3600), "3600s");
    EXPECT_STREQ(lifetime_text(text, 0xfffffffe), "4294967294s");
}
