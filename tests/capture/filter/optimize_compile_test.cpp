// Optimized programs of whole expressions, worked out by hand from the
// rewrite rules, and the outcomes pcap_compile adds around the optimizer.
#include "tests/capture/filter/filter_fixture.h"

#include <string>

using namespace filter_test;

namespace
{

std::string optimized_text(const char* expression, int link_type = DLT_EN10MB)
{
    compiled c;
    compile_into(c, expression, link_type, SNAPLEN, 1);
    return c.status == 0 ? c.text() : "error: " + c.error;
}

// Without the fixture's kernel check, for programs with a backward jump.
std::string plain_compile(const char* expression, int link_type, int optimize)
{
    pcap_t* handle = pcap_open_dead(link_type, SNAPLEN);
    filter_program program{0, nullptr};
    std::string text = pcap_compile(handle, &program, expression, optimize, 0) == 0
                           ? program_text(program)
                           : "error: " + std::string(pcap_error_text(handle));
    pcap_freecode(&program);
    pcap_close(handle);
    return text;
}

std::string unoptimized_text(const char* expression, int link_type = DLT_EN10MB)
{
    compiled c;
    compile_into(c, expression, link_type, SNAPLEN, 0);
    return c.status == 0 ? c.text() : "error: " + c.error;
}

struct golden_row {
    const char* expression;
    int link_type;
    const char* program;
};

} // namespace

TEST(FilterOptimizerPrograms, GoldenPrograms)
{
    const golden_row rows[] = {
        // The type field is loaded once; the second test reuses A.
        {"ip or arp", DLT_EN10MB,
         "(000) ldh      [12]\n"
         "(001) jeq      #0x800           jt 3\tjf 2\n"
         "(002) jeq      #0x806           jt 3\tjf 4\n"
         "(003) ret      #262144\n"
         "(004) ret      #0\n"},
        // The repeated test is decided by the first.
        {"ip and ip", DLT_EN10MB,
         "(000) ldh      [12]\n"
         "(001) jeq      #0x800           jt 2\tjf 3\n"
         "(002) ret      #262144\n"
         "(003) ret      #0\n"},
        {"arp or ip or arp", DLT_EN10MB,
         "(000) ldh      [12]\n"
         "(001) jeq      #0x806           jt 3\tjf 2\n"
         "(002) jeq      #0x800           jt 3\tjf 4\n"
         "(003) ret      #262144\n"
         "(004) ret      #0\n"},
        // IPv4 that is not TCP rejects at once: the IPv6 test after it is
        // known false. The IPv6 test reuses the loaded type.
        {"tcp", DLT_EN10MB,
         "(000) ldh      [12]\n"
         "(001) jeq      #0x800           jt 2\tjf 4\n"
         "(002) ldb      [23]\n"
         "(003) jeq      #0x6             jt 10\tjf 11\n"
         "(004) jeq      #0x86dd          jt 5\tjf 11\n"
         "(005) ldb      [20]\n"
         "(006) jeq      #0x6             jt 10\tjf 7\n"
         "(007) jeq      #0x2c            jt 8\tjf 11\n"
         "(008) ldb      [54]\n"
         "(009) jeq      #0x6             jt 10\tjf 11\n"
         "(010) ret      #262144\n"
         "(011) ret      #0\n"},
        {"ip proto 6 or ip proto 17", DLT_EN10MB,
         "(000) ldh      [12]\n"
         "(001) jeq      #0x800           jt 2\tjf 6\n"
         "(002) ldb      [23]\n"
         "(003) jeq      #0x6             jt 5\tjf 4\n"
         "(004) jeq      #0x11            jt 5\tjf 6\n"
         "(005) ret      #262144\n"
         "(006) ret      #0\n"},
        {"tcp port 80", DLT_EN10MB,
         "(000) ldh      [12]\n"
         "(001) jeq      #0x86dd          jt 2\tjf 8\n"
         "(002) ldb      [20]\n"
         "(003) jeq      #0x6             jt 4\tjf 19\n"
         "(004) ldh      [54]\n"
         "(005) jeq      #0x50            jt 18\tjf 6\n"
         "(006) ldh      [56]\n"
         "(007) jeq      #0x50            jt 18\tjf 19\n"
         "(008) jeq      #0x800           jt 9\tjf 19\n"
         "(009) ldb      [23]\n"
         "(010) jeq      #0x6             jt 11\tjf 19\n"
         "(011) ldh      [20]\n"
         "(012) jset     #0x1fff          jt 19\tjf 13\n"
         "(013) ldxb     4*([14]&0xf)\n"
         "(014) ldh      [x + 14]\n"
         "(015) jeq      #0x50            jt 18\tjf 16\n"
         "(016) ldh      [x + 16]\n"
         "(017) jeq      #0x50            jt 18\tjf 19\n"
         "(018) ret      #262144\n"
         "(019) ret      #0\n"},
        // An ARP type test failing goes on to RARP with the type still in A.
        {"host 10.0.0.1", DLT_EN10MB,
         "(000) ldh      [12]\n"
         "(001) jeq      #0x800           jt 2\tjf 6\n"
         "(002) ld       [26]\n"
         "(003) jeq      #0xa000001       jt 12\tjf 4\n"
         "(004) ld       [30]\n"
         "(005) jeq      #0xa000001       jt 12\tjf 13\n"
         "(006) jeq      #0x806           jt 8\tjf 7\n"
         "(007) jeq      #0x8035          jt 8\tjf 13\n"
         "(008) ld       [28]\n"
         "(009) jeq      #0xa000001       jt 12\tjf 10\n"
         "(010) ld       [38]\n"
         "(011) jeq      #0xa000001       jt 12\tjf 13\n"
         "(012) ret      #262144\n"
         "(013) ret      #0\n"},
        // The type tests of the second primitive are decided by the first.
        {"src host 10.0.0.1 and dst host 10.0.0.2", DLT_EN10MB,
         "(000) ldh      [12]\n"
         "(001) jeq      #0x800           jt 2\tjf 6\n"
         "(002) ld       [26]\n"
         "(003) jeq      #0xa000001       jt 4\tjf 13\n"
         "(004) ld       [30]\n"
         "(005) jeq      #0xa000002       jt 12\tjf 13\n"
         "(006) jeq      #0x806           jt 8\tjf 7\n"
         "(007) jeq      #0x8035          jt 8\tjf 13\n"
         "(008) ld       [28]\n"
         "(009) jeq      #0xa000001       jt 10\tjf 13\n"
         "(010) ld       [38]\n"
         "(011) jeq      #0xa000002       jt 12\tjf 13\n"
         "(012) ret      #262144\n"
         "(013) ret      #0\n"},
        {"vlan and ip", DLT_EN10MB,
         "(000) ldh      [12]\n"
         "(001) jeq      #0x8100          jt 4\tjf 2\n"
         "(002) jeq      #0x88a8          jt 4\tjf 3\n"
         "(003) jeq      #0x9100          jt 4\tjf 7\n"
         "(004) ldh      [16]\n"
         "(005) jeq      #0x800           jt 6\tjf 7\n"
         "(006) ret      #262144\n"
         "(007) ret      #0\n"},
        {"llc", DLT_EN10MB,
         "(000) ldh      [12]\n"
         "(001) jgt      #0x5dc           jt 4\tjf 2\n"
         "(002) ldh      [14]\n"
         "(003) jeq      #0xffff          jt 4\tjf 5\n"
         "(004) ret      #0\n"
         "(005) ret      #262144\n"},
        {"ip or arp", DLT_LINUX_SLL,
         "(000) ldh      [14]\n"
         "(001) jeq      #0x800           jt 3\tjf 2\n"
         "(002) jeq      #0x806           jt 3\tjf 4\n"
         "(003) ret      #262144\n"
         "(004) ret      #0\n"},
        // A test of a link without the field is always false: its branch is
        // decided and the root moves on, keeping the root's statement.
        {"arp or ip", DLT_RAW,
         "(000) ld       #0x1\n"
         "(001) ldb      [0]\n"
         "(002) and      #0xf0\n"
         "(003) jeq      #0x40            jt 4\tjf 5\n"
         "(004) ret      #262144\n"
         "(005) ret      #0\n"},
        {"len - 14 > 100", DLT_EN10MB,
         "(000) ld       #pktlen\n"
         "(001) sub      #14\n"
         "(002) jgt      #0x64            jt 3\tjf 4\n"
         "(003) ret      #262144\n"
         "(004) ret      #0\n"},
        {"not ip", DLT_EN10MB,
         "(000) ldh      [12]\n"
         "(001) jeq      #0x800           jt 2\tjf 3\n"
         "(002) ret      #0\n"
         "(003) ret      #262144\n"},
    };
    for (const golden_row& r : rows)
        EXPECT_EQ(optimized_text(r.expression, r.link_type), r.program) << r.expression;
}

TEST(FilterOptimizerPrograms, NothingToOptimizeLeavesTheProgramAsItIs)
{
    for (const char* expression : {"", "ip", "ether src 00:11:22:33:44:55", "not arp"})
        EXPECT_EQ(optimized_text(expression), unoptimized_text(expression)) << expression;
}

TEST(FilterOptimizerPrograms, ExpressionsThatRejectEverything)
{
    for (const char* expression : {"ip and arp", "ip and not ip", "tcp and udp", "ip6 and arp or rarp and ip"}) {
        EXPECT_EQ(optimized_text(expression), "error: expression rejects all packets") << expression;
        // Without optimisation the same expression compiles.
        EXPECT_NE(unoptimized_text(expression).rfind("(000)", 0), std::string::npos) << expression;
    }
}

TEST(FilterOptimizerPrograms, CodeThatMustNotBeOptimizedIsLeftAlone)
{
    // protochain's loop and the 802.11 header walk set no_optimize.
    EXPECT_EQ(plain_compile("ip protochain 6", DLT_EN10MB, 1), plain_compile("ip protochain 6", DLT_EN10MB, 0));
    EXPECT_EQ(optimized_text("ip and ip", DLT_IEEE802_11), unoptimized_text("ip and ip", DLT_IEEE802_11));
    // Nor is an expression that rejects everything refused then.
    EXPECT_EQ(optimized_text("ip and arp", DLT_IEEE802_11).rfind("(000)", 0), 0u);
}

TEST(FilterOptimizerPrograms, ConstantErrorsOfArithmetic)
{
    EXPECT_EQ(optimized_text("len / (ip[0] & 0) = 1"), "error: division by zero");
    EXPECT_EQ(optimized_text("len % (ip[0] & 0) = 1"), "error: modulus by zero");
    EXPECT_EQ(optimized_text("len << (ip[0] & 0 | 40) = 1"), "error: shift by more than 31 bits");
}
