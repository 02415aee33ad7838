// The optimizer on large expressions: long host lists and long chains of
// alternatives optimize without exhausting the stack, and a graph whose
// dominator sets would not fit is refused with a text.
#include "tests/capture/filter/filter_fixture.h"
#include "tests/support/frames.h"

#include <string>
#include <vector>

using namespace filter_test;

namespace
{

std::string host(int i)
{
    return "10." + std::to_string(i >> 16 & 255) + "." + std::to_string(i >> 8 & 255) + "." + std::to_string(i & 255);
}

std::string alternatives(std::initializer_list<const char*> terms, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += " or ";
        text += terms.begin()[i % terms.size()];
    }
    return text;
}

frames::bytes ipv4_frame(const std::string& source, const std::string& destination)
{
    frames::ipv4_fields ip;
    ip.source = source;
    ip.destination = destination;
    return frames::ethernet({}, frames::ipv4(ip, frames::udp({}, {})));
}

frames::bytes arp_frame(const std::string& sender, const std::string& target)
{
    frames::ethernet_fields e;
    e.type = 0x0806;
    frames::bytes arp = frames::concat({{0, 1, 8, 0, 6, 4, 0, 1},
                                        frames::mac_address("02:00:00:00:00:01"),
                                        frames::ipv4_address(sender),
                                        frames::bytes(6, 0),
                                        frames::ipv4_address(target)});
    return frames::ethernet(e, arp);
}

} // namespace

TEST(FilterOptimizerLarge, AThousandHostList)
{
    std::string text;
    for (int i = 1; i <= 1000; ++i)
        text += (i > 1 ? " or host " : "host ") + host(i);
    compiled plain;
    compiled optimized;
    compile_into(plain, text.c_str(), DLT_EN10MB, SNAPLEN, 0);
    compile_into(optimized, text.c_str(), DLT_EN10MB, SNAPLEN, 1);
    ASSERT_EQ(optimized.status, 0) << optimized.error;
    EXPECT_LT(optimized.program.count, plain.program.count / 4);
    const frames::bytes frames[] = {
        ipv4_frame(host(1), "192.0.2.9"),    ipv4_frame("192.0.2.9", host(1000)), ipv4_frame("192.0.2.9", host(517)),
        ipv4_frame("192.0.2.9", host(1001)), arp_frame("192.0.2.9", host(999)),   arp_frame(host(1002), "192.0.2.1"),
    };
    const bool listed[] = {true, true, true, false, true, false};
    for (size_t i = 0; i < std::size(frames); ++i) {
        EXPECT_EQ(optimized.run(frames[i]), listed[i] ? static_cast<uint32_t>(SNAPLEN) : 0u) << i;
        EXPECT_EQ(plain.run(frames[i]), optimized.run(frames[i])) << i;
    }
}

TEST(FilterOptimizerLarge, LongChainsOfRepeatedTestsCollapse)
{
    std::string many = alternatives({"ip", "arp", "ip6", "rarp", "tcp", "udp"}, 6000);
    compiled optimized;
    compile_into(optimized, many.c_str(), DLT_EN10MB, SNAPLEN, 1);
    ASSERT_EQ(optimized.status, 0) << optimized.error;
    compiled few;
    compile_into(few, "ip or arp or ip6 or rarp or tcp or udp", DLT_EN10MB, SNAPLEN, 1);
    EXPECT_EQ(optimized.text(), few.text());
}

TEST(FilterOptimizerLarge, GraphsTooLargeForDominatorSetsAreRefused)
{
    std::string huge = alternatives({"ip", "arp"}, 140000);
    compiled optimized;
    compile_into(optimized, huge.c_str(), DLT_EN10MB, SNAPLEN, 1);
    EXPECT_EQ(optimized.status, -1);
    EXPECT_EQ(optimized.error, "filter is too complex to optimize");
}
