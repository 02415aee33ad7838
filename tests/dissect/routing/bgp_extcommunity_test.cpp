#include "dissect/core/context.h"
#include "tests/dissect/routing/bgp_test.h"

using namespace bgp_test;

namespace
{

bytes communities(const bytes& value)
{
    return attribute(0xc0, 16, value);
}

std::string communities_line(size_t length)
{
    return "\n\t  Extended Community (16), length: " + std::to_string(length) + ", Flags [OT]: ";
}

} // namespace

TEST(bgp_extcommunity, values_by_type)
{
    const dissect_test::options asdot{.verbose = 1, .asdot_notation = 1};
    struct community_case {
        const char* what;
        const char* community;
        dissect_test::options opts;
        std::string line; // after the attribute line
    };
    const std::vector<community_case> cases = {
        {"two-octet AS target", "00 02 fd e8 00 00 00 64", v1,
         "target (0x0002), Flags [none]: 65000:100 (= 0.0.0.100)"},
        {"two-octet AS origin", "00 03 00 01 c0 00 02 01", v1,
         "origin (0x0003), Flags [none]: 1:3221225985 (= 192.0.2.1)"},
        {"l2vpn id", "00 0a 00 01 00 00 00 02", v1, "l2vpn-id (0x000a), Flags [none]: 1:2 (= 0.0.0.2)"},
        {"IPv4 target", "01 02 c0 00 02 01 00 07", v1, "target (0x0102), Flags [none]: 192.0.2.1:7"},
        {"VRF route import", "01 0b c0 00 02 01 00 07", v1, "vrf-route-import (0x010b), Flags [none]: 192.0.2.1:7"},
        {"four-octet AS target", "02 02 00 01 00 00 00 05", v1, "target (0x0202), Flags [none]: 65536:5"},
        {"... in asdot", "02 02 00 01 00 00 00 05", asdot, "target (0x0202), Flags [none]: 1.0:5"},
        {"OSPF domain", "00 05 c0 00 02 01 00 00", v1, "ospf-domain (0x0005), Flags [none]: 192.0.2.1"},
        {"OSPF router id", "80 01 0a 00 00 01 00 00", v1, "ospf-router-id (0x8001), Flags [vendor-specific]: 10.0.0.1"},
        {"source AS", "00 09 fd e8 00 00 00 00", v1, "source-AS (0x0009), Flags [none]: AS 65000"},
        {"link bandwidth", "40 04 00 00 4c ee 6b 28", v1,
         "link-BW (0x4004), Flags [non-transitive]: bandwidth: 1000.000 Mbps"},
        {"external OSPF route with metric type 2", "03 06 00 00 00 00 05 01", v1,
         "ospf-route-type (0x0306), Flags [none]: area:0.0.0.0, router-type:External, metric-type:E2E1"},
        {"unknown OSPF route type", "03 06 00 00 00 01 04 00", v1,
         "ospf-route-type (0x0306), Flags [none]: area:0.0.0.1, router-type:unknown (0x04), metric-type:"},
        {"old OSPF route type code", "80 00 00 00 00 00 01 00", v1,
         "ospf-route-type (0x8000), Flags [vendor-specific]: area:0.0.0.0, router-type:Router, metric-type:"},
        {"encapsulation", "03 0c 00 00 00 00 00 08", v1, "encapsulation (0x030c), Flags [none]: Tunnel type: VXLAN"},
        {"unknown encapsulation", "03 0c 00 00 00 00 00 63", v1,
         "encapsulation (0x030c), Flags [none]: Tunnel type: unknown encaps"},
        {"layer-2 info", "80 0a 05 01 05 dc 00 00", v1,
         "layer2-info (0x800a), Flags [vendor-specific]: Ethernet Raw Mode Control Flags [0x01]:MTU 1500"},
        {"unknown type", "06 05 01 02 03 04 05 06", v1,
         "unknown extd community typecode (0x0605), Flags [none]: 010203040506"},
        {"both flag bits", "c0 00 01 02 03 04 05 06", v1,
         "unknown extd community typecode (0xc000), Flags [vendor-specific, non-transitive]: 010203040506"},
        {"EIGRP types are named only", "88 00 00 00 00 00 00 01", v1,
         "eigrp-general-route (flag, tag) (0x8800), Flags [vendor-specific]: 000000000001"},
    };
    for (const community_case& c : cases) {
        const bytes attr = communities(from_hex(c.community));
        const bgp_case whole{c.what, update({}, attr), c.opts,
                             ": BGP" + update_line({}, attr) + communities_line(8) + "\n\t    " + c.line};
        EXPECT_EQ(run_bgp(whole), whole.expected) << c.what;
    }
}

TEST(bgp_extcommunity, lengths)
{
    const bytes twelve = communities(from_hex("00 02 fd e8 00 00 00 64 00 03 00 00"));
    const bytes two = communities(concat({from_hex("00 02 fd e8 00 00 00 64"), from_hex("01 02 c0 00 02 01 00 07")}));
    const std::string target = "\n\t    target (0x0002), Flags [none]: 65000:100 (= 0.0.0.100)";
    run_bgp_cases({
        {"two communities", update({}, two), v1,
         ": BGP" + update_line({}, two) + communities_line(16) + target +
             "\n\t    target (0x0102), Flags [none]: 192.0.2.1:7"},
        {"a length not a multiple of 8: the short community is not read past it, the next attribute still prints",
         update({}, concat({twelve, attribute(0x40, 1, from_hex("00"))})), v1,
         ": BGP" + update_line({}, concat({twelve, attribute(0x40, 1, from_hex("00"))})) + communities_line(12) +
             "invalid len" + target +
             "\n\t    origin (0x0003), Flags [none]\n\t  Origin (1), length: 1, Flags [T]: IGP"},
        {"-vv dumps the value after the lines", update({}, communities(from_hex("00 02 fd e8 00 00 00 64"))), v2,
         ": BGP" + update_line({}, communities(from_hex("00 02 fd e8 00 00 00 64"))) + communities_line(8) + target +
             "\n\t    0x0000:  0002 fde8 0000 0064"},
    });

    // 16 bytes announced, 12 captured: the first community, the second's
    // type line, then the caller reports truncation.
    const bytes value = concat({from_hex("00 02 fd e8 00 00 00 64"), from_hex("00 03 00 01 00 00 00 02")});
    bool result = true;
    EXPECT_EQ(call_cut(v1, value, 12,
                       [&](dissect_context* ctx, const uint8_t* p) {
                           result = bgp_path_attribute_print(ctx, 16, {p, 16}, 0);
                       }),
              target + "\n\t    origin (0x0003), Flags [none]");
    EXPECT_FALSE(result);
}
