#include "tests/capture/filter/filter_fixture.h"
#include "tests/support/frames.h"

#include <string>
#include <vector>

using namespace filter_test;
using frames::bytes;

namespace
{

constexpr uint32_t ACCEPT = SNAPLEN;

bytes ipv4_tcp(uint8_t flags, uint16_t flags_offset = 0, bytes options = {})
{
    frames::ipv4_fields ip;
    ip.protocol = 6;
    ip.flags_offset = flags_offset;
    ip.options = options;
    return frames::ethernet({}, frames::ipv4(ip, frames::tcp({.flags = flags}, {})));
}

bytes sized(size_t length)
{
    bytes frame = frames::ethernet({.type = 0x88b5}, {});
    frame.resize(length, 0);
    return frame;
}

} // namespace

TEST(FilterArith, OperatorsAndRelationsOnALength)
{
    // Each holds for a packet of 100 bytes and not for one of 101.
    const char* on_length[] = {
        "len = 100",     "len != 101",        "101 > len",           "100 >= len and len >= 100",
        "len < 101",     "len <= 100",        "len + 5 = 105",       "len - 101 = 0xffffffff",
        "len * 3 = 300", "len / 101 = 0",     "len % 7 = 2",         "len & 0x65 = 100",
        "len | 2 = 102", "len ^ 0xff = 0x9b", "len << 2 = 400",      "(len >> 2) << 2 = len",
        "-len = -100",   "- - len = 100",     "len * (3 - 1) = 200", "len = 50 + 50 and len - 50 = 50",
    };
    bytes hundred = sized(100);
    for (const char* e : on_length) {
        compiled c;
        compile_into(c, e);
        ASSERT_EQ(c.status, 0) << e << ": " << c.error;
        EXPECT_EQ(c.run(hundred), ACCEPT) << e;
        EXPECT_EQ(c.run(sized(101)), 0u) << e;
    }
    // Precedence, and the operators without one that take all on their right.
    const char* constants[] = {
        "1 + 2 * 3 = 7",     "(1 + 2) * 3 = 9",   "1 | 2 & 3 = 3",  "1 << 2 + 1 = 8",
        "2 * 3 % 4 + 1 = 6", "1 - 2 ^ 3 - 4 = 4", "10 - 2 - 3 = 5", "-2 * 3 = -6",
    };
    for (const char* e : constants) {
        compiled c;
        compile_into(c, e);
        ASSERT_EQ(c.status, 0) << e << ": " << c.error;
        EXPECT_EQ(c.run(hundred), ACCEPT) << e;
    }
}

TEST(FilterArith, LessGreaterAndByte)
{
    expect_matches("less 100", {{"100", sized(100), true}, {"101", sized(101), false}});
    expect_matches("greater 100", {{"100", sized(100), true}, {"99", sized(99), false}});
    auto first_byte = [](uint8_t b) {
        bytes f = sized(60);
        f[0] = b;
        return f;
    };
    expect_matches("byte 0 & 0x80", {{"0x81", first_byte(0x81), true}, {"0x7f", first_byte(0x7f), false}});
    expect_matches("byte 0 | 0", {{"1", first_byte(1), true}, {"0", first_byte(0), false}});
    expect_matches("byte 0 = 5", {{"5", first_byte(5), true}, {"6", first_byte(6), false}});
    expect_matches("byte 0 < 5", {{"4", first_byte(4), true}, {"5", first_byte(5), false}});
    expect_matches("byte 0 > 5", {{"6", first_byte(6), true}, {"5", first_byte(5), false}});
    EXPECT_EQ(compile_text("byte 0 | 0"), "(000) ldb      [0]\n"
                                          "(001) or       #0x0\n"
                                          "(002) jeq      #0x0             jt 3\tjf 4\n"
                                          "(003) ret      #0\n"
                                          "(004) ret      #262144\n");
}

TEST(FilterArith, TransportDataIsCheckedForIpv4TheProtocolAndTheFirstFragment)
{
    expect_matches("tcp[13] & 2 != 0", {
                                           {"SYN", ipv4_tcp(0x02), true},
                                           {"SYN behind options", ipv4_tcp(0x02, 0, {1, 1, 1, 1}), true},
                                           {"ACK", ipv4_tcp(0x10), false},
                                           {"later fragment", ipv4_tcp(0x02, 0x0001), false},
                                       });
    // IPv4, then TCP (over IPv4 or IPv6), then not a later fragment; then the load.
    EXPECT_EQ(compile_text("tcp[13] = 2"), "(000) ldh      [12]\n"
                                           "(001) jeq      #0x800           jt 2\tjf 31\n"
                                           "(002) ldh      [12]\n"
                                           "(003) jeq      #0x800           jt 4\tjf 6\n"
                                           "(004) ldb      [23]\n"
                                           "(005) jeq      #0x6             jt 14\tjf 6\n"
                                           "(006) ldh      [12]\n"
                                           "(007) jeq      #0x86dd          jt 8\tjf 31\n"
                                           "(008) ldb      [20]\n"
                                           "(009) jeq      #0x6             jt 14\tjf 10\n"
                                           "(010) ldb      [20]\n"
                                           "(011) jeq      #0x2c            jt 12\tjf 31\n"
                                           "(012) ldb      [54]\n"
                                           "(013) jeq      #0x6             jt 14\tjf 31\n"
                                           "(014) ldh      [20]\n"
                                           "(015) jset     #0x1fff          jt 31\tjf 16\n"
                                           "(016) ld       #0xd\n"
                                           "(017) st       M[0]\n"
                                           "(018) ldxb     4*([14]&0xf)\n"
                                           "(019) ld       M[0]\n"
                                           "(020) add      x\n"
                                           "(021) tax      \n"
                                           "(022) ldb      [x + 14]\n"
                                           "(023) st       M[1]\n"
                                           "(024) ld       #0x2\n"
                                           "(025) st       M[2]\n"
                                           "(026) ldx      M[2]\n"
                                           "(027) ld       M[1]\n"
                                           "(028) sub      x\n"
                                           "(029) jeq      #0x0             jt 30\tjf 31\n"
                                           "(030) ret      #262144\n"
                                           "(031) ret      #0\n");
}

TEST(FilterArith, NetworkAndIcmp6Data)
{
    expect_matches("ip[8] = 64", {{"TTL 64", ipv4_tcp(0), true}});
    frames::ipv6_fields v6;
    v6.next_header = 58;
    bytes echo = frames::ethernet({.type = 0x86dd}, frames::ipv6(v6, frames::icmp6(128, 0, 0, {})));
    frames::ipv6_fields hop;
    hop.next_header = 0;
    bytes behind_hop =
        frames::ethernet({.type = 0x86dd}, frames::ipv6(hop, frames::icmp6(128, 0, 0, {}), {58, 0, 0, 0, 0, 0, 0, 0}));
    // 40 bytes past the IPv6 header, extension headers or not.
    expect_matches("icmp6[0] = 128", {{"echo request", echo, true}, {"behind hop-by-hop", behind_hop, false}});
    expect_matches("icmp6[icmp6type] = icmp6-echo", {{"echo request", echo, true}});
    expect_matches("arp[7] = 1",
                   {{"ARP request", frames::ethernet({.type = 0x0806}, frames::from_hex("0001080006040001")), true},
                    {"IPv4", ipv4_tcp(0), false}});
    expect_matches("link[12:2] = 0x800", {{"IPv4", ipv4_tcp(0), true}});
}

TEST(FilterArith, ConstantRightOperandsAreRefusedOnlyWhenTheyAreConstants)
{
    struct row {
        const char* expression;
        const char* result;
    };
    const row rows[] = {
        {"len / 0 = 1", "division by zero"},
        {"len % 0 = 1", "modulus by zero"},
        {"len << 32 = 1", "shift by more than 31 bits"},
        {"len >> 0xffffffff = 1", "shift by more than 31 bits"},
        {"len << 31 = 1", "compiled"},
        // Anything computed is left to run time, even when its first
        // statement loads the constant 0.
        {"len / ip[0] > 1", "compiled"},
        {"len % tcp[0] = 1", "compiled"},
        {"len / (0 + 1) = 1", "compiled"},
        {"len / (1 - 1) = 1", "compiled"},
        {"len << (32 + 0) = 1", "compiled"},
    };
    for (const row& r : rows)
        EXPECT_EQ(compile_error(r.expression), r.result) << r.expression;
    // Division by a zero found at run time rejects the packet.
    expect_matches("len / (1 - 1) = 0", {{"any", sized(60), false}});
    bytes zero_header = ipv4_tcp(0);
    zero_header[14] = 0;
    expect_matches("len / ip[0] = 0", {{"header byte 0x45", ipv4_tcp(0), true}, {"header byte 0", zero_header, false}});
}

TEST(FilterArith, DataErrors)
{
    struct row {
        const char* expression;
        const char* error;
        int link_type;
    };
    const row rows[] = {
        {"ip[1:3] = 0", "data size must be 1, 2, or 4", DLT_EN10MB},
        {"stp[0] = 0", "unsupported index operation", DLT_EN10MB},
        {"radio[0] = 0", "radio information not present in capture", DLT_EN10MB},
        {"radio[0] = 0", "compiled", DLT_IEEE802_11_RADIO},
        // Link types without a network layer refuse loads relative to it.
        {"ip[0] = 0", "no such offset: Juniper Encryption Services PIC has no link-layer payload", DLT_JUNIPER_ES},
        {"tcp[0] = 0", "no such offset: Juniper Encryption Services PIC has no link-layer payload", DLT_JUNIPER_ES},
        {"icmp6[0] = 0", "no such offset: Juniper Encryption Services PIC has no link-layer payload", DLT_JUNIPER_ES},
        {"link[0] = 0", "compiled", DLT_JUNIPER_ES},
    };
    for (const row& r : rows)
        EXPECT_EQ(compile_error(r.expression, r.link_type), r.error) << r.expression;
}

TEST(FilterArith, SixteenLiveValuesFitAndASeventeenthDoesNot)
{
    // Right-nested sums keep every constant live until the innermost one.
    auto nested = [](int n) {
        std::string e;
        for (int i = 1; i < n; ++i)
            e += std::to_string(i) + " + (";
        e += std::to_string(n);
        e += std::string(static_cast<size_t>(n - 1), ')');
        return e + " = 0";
    };
    EXPECT_EQ(compile_error(nested(16).c_str()), "compiled");
    EXPECT_EQ(compile_error(nested(17).c_str()), "too many registers needed to evaluate expression");
    // Operators free their operands: a long sum never holds more than three.
    std::string sum = "1";
    for (int i = 2; i <= 40; ++i)
        sum += " + " + std::to_string(i);
    EXPECT_EQ(compile_error((sum + " = 820").c_str()), "compiled");
}
