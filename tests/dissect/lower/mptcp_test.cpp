#include <gtest/gtest.h>

#include "dissect/core/context.h"
#include "dissect/lower/mptcp.h"
#include "tests/support/dissect_runner.h"

using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

constexpr uint8_t syn = 0x02;
constexpr uint8_t ack = 0x10;

// Kind 30, the length byte, then the rest of the option.
bytes option(const std::string& rest_hex)
{
    const bytes rest = from_hex(rest_hex);
    return concat({{30, static_cast<uint8_t>(2 + rest.size())}, rest});
}

struct mptcp_case {
    const char* what;
    bytes option;
    uint8_t flags;
    std::string expected;
    int result;
};

void run_mptcp_cases(const std::vector<mptcp_case>& cases)
{
    for (const mptcp_case& c : cases) {
        dissect_test::runner r;
        int result = -1;
        EXPECT_EQ(r.call(c.option,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             result = mptcp_print(ctx, {p, static_cast<uint32_t>(c.option.size())}, c.flags);
                         }),
                  c.expected)
            << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
}

const std::string key_a = "0102030405060708";
const std::string key_b = "1112131415161718";

} // namespace

TEST(mptcp, handshake_subtypes)
{
    run_mptcp_cases({
        {"too short", from_hex("1e02"), syn, "", 0},
        {"capable on a SYN", option("0081" + key_a), syn, " 12 capable v0 csum {0x102030405060708}", 1},
        {"capable without SYN", option("0081" + key_a), ack, " 12 capable", 0},
        {"capable version 1 on a SYN", option("0100"), syn, " 4 capable v1", 1},
        {"capable with both keys", option("0000" + key_a + key_b), ack,
         " 20 capable v0 {0x102030405060708,0x1112131415161718}", 1},
        {"capable with both keys and data length", option("0100" + key_a + key_b + "0010"), ack,
         " 22 capable v1 {0x102030405060708,0x1112131415161718}", 1},
        {"capable with both keys on a SYN", option("0000" + key_a + key_b), syn | ack, " 20 capable", 0},
        {"capable, unknown version", option("0200" + key_a), syn, " 12 capable Unknown Version (2)", 1},
        {"join on a SYN", option("1105 0000000a 0000000b"), syn, " 12 join backup id 5 token 0xa nonce 0xb", 1},
        {"join on the SYN-ACK", option("1006" + key_a + "0000000c"), syn | ack,
         " 16 join id 6 hmac 0x102030405060708 nonce 0xc", 1},
        {"join on the third segment", option("1100" + key_a + key_b + "21222324"), ack,
         " 24 join hmac 0x" + key_a + key_b + "21222324", 1},
        {"join of length 16 without ACK", option("1006" + key_a + "0000000c"), syn, " 16 join", 0},
        {"join of a wrong length", option("1006 00"), syn, " 5 join", 0},
    });
}

TEST(mptcp, data_and_address_subtypes)
{
    run_mptcp_cases({
        {"dss with 4-byte ack and mapping", option("2005 00000064 000000c8 00000001 0010"), ack,
         " 18 dss ack 100 seq 200 subseq 1 len 16", 1},
        {"dss with checksum", option("2005 00000064 000000c8 00000001 0010 abcd"), ack,
         " 20 dss ack 100 seq 200 subseq 1 len 16 csum 0xabcd", 1},
        {"dss with a byte left over", option("2005 00000064 000000c8 00000001 0010 ab"), ack,
         " 19 dss ack 100 seq 200 subseq 1 len 16", 0},
        {"dss with 8-byte numbers and fin", option("201f 0000000100000000 0000000200000000 00000003 0004"), ack,
         " 26 dss fin ack 4294967296 seq 8589934592 subseq 3 len 4", 1},
        {"dss ack cut short", option("2003 000000"), ack, " 7 dss ack ", 0},
        {"dss mapping without length", option("2004 000000c8 00000001"), ack, " 12 dss seq 200 subseq 1", 0},
        {"dss on a SYN", option("2000"), syn, " 4 dss", 0},
        {"add-addr IPv4 with port", option("3401 c0000201 1f90"), ack, " 10 add-addr v0-ip4 id 1 192.0.2.1:8080", 1},
        {"add-addr IPv4 with hmac", option("3002 c0000201" + key_a), ack,
         " 16 add-addr v1 id 2 192.0.2.1 hmac 0x102030405060708", 1},
        {"add-addr IPv4 with port and hmac", option("3002 c0000201 0050" + key_a), ack,
         " 18 add-addr v1 id 2 192.0.2.1:80 hmac 0x102030405060708", 1},
        {"add-addr IPv6", option("3603 20010db8000000000000000000000001"), ack, " 20 add-addr v0-ip6 id 3 2001:db8::1",
         1},
        {"add-addr IPv6 with port", option("3103 20010db8000000000000000000000001 0050"), ack,
         " 22 add-addr v1-echo id 3 2001:db8::1:80", 1},
        {"add-addr IPv6 with hmac", option("3003 20010db8000000000000000000000001" + key_a), ack,
         " 28 add-addr v1 id 3 2001:db8::1 hmac 0x102030405060708", 1},
        {"add-addr IPv6 with port and hmac", option("3003 20010db8000000000000000000000001 0050" + key_a), ack,
         " 30 add-addr v1 id 3 2001:db8::1:80 hmac 0x102030405060708", 1},
        {"add-addr, bad version", option("3709 c0000201"), ack, " 8 add-addr [bad version/echo] id 9 192.0.2.1", 1},
        {"add-addr of a wrong length", option("3401 c0000201 1f90 0000"), ack, " 12 add-addr", 0},
        {"rem-addr", option("4001 02 03"), ack, " 6 rem-addr id 1 2 3", 1},
        {"rem-addr too short", option("40"), ack, " 3 rem-addr", 0},
        {"prio", option("5107"), ack, " 4 prio backup id 7", 1},
        {"prio without id", option("50"), ack, " 3 prio non-backup", 1},
        {"prio too long", option("5000 00"), ack, " 5 prio", 0},
        {"fail", option("6000 0000000000000010"), ack, " 12 fail seq 16", 1},
        {"fail of a wrong length", option("6000"), ack, " 4 fail", 0},
        {"fast-close", option("7000" + key_a), ack, " 12 fast-close key 0x102030405060708", 1},
        {"fast-close of a wrong length", option("7000 00"), ack, " 5 fast-close", 0},
        {"subtype 8", option("8000"), ack, " 4 unknown", 1},
        {"subtype 15", option("f0"), ack, " 3 unknown", 1},
    });
}

TEST(mptcp, in_the_tcp_option_list)
{
    const bytes capable = option("0000" + key_a);
    const std::vector<dissect_test::dissect_case> cases = {
        {"capable on a SYN",
         {frames::ethernet({}, frames::ipv4({.protocol = 6}, frames::tcp({.options = capable}, {})))},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.80: Flags [S], seq 1, win 65535, options [mptcp 12 capable v0 "
         "{0x102030405060708}], length 0\n"},
        {"a malformed option",
         {frames::ethernet({}, frames::ipv4({.protocol = 6}, frames::tcp({.flags = ack, .options = capable}, {})))},
         {},
         "IP 192.0.2.1.1024 > 192.0.2.2.80: Flags [.], ack 0, win 65535, options [mptcp 12 capable[bad opt]\n"},
    };
    dissect_test::run_cases(cases);
}
