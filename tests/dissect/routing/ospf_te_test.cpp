#include "dissect/core/span.h"
#include "dissect/routing/ospf_internal.h"
#include "tests/dissect/routing/ospf_test_support.h"

using namespace ospf_test;

namespace
{

struct tlv_case {
    const char* what;
    bytes body;
    std::string expected;
    int result;                     // 0 done, -1 malformed, -2 not captured
    std::optional<uint32_t> length; // else the body size
    std::optional<size_t> captured;
    int verbose = 1;
};

using tlv_walk = ospf_tlv_walk_result (*)(dissect_context* ctx, pdu_span body);

int result_number(ospf_tlv_walk_result result)
{
    switch (result) {
    case ospf_tlv_walk_result::done:
        return 0;
    case ospf_tlv_walk_result::malformed:
        return -1;
    case ospf_tlv_walk_result::not_captured:
        break;
    }
    return -2;
}

void run_tlv_cases(tlv_walk walk, const std::vector<tlv_case>& cases)
{
    for (const tlv_case& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r(app_test::verbosity(c.verbose));
        bytes data = c.body;
        if (c.captured)
            data.resize(*c.captured);
        const uint32_t length = c.length ? *c.length : static_cast<uint32_t>(c.body.size());
        int result = 99;
        EXPECT_EQ(r.call(data,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             result = result_number(walk(ctx, {p, length}));
                         }),
                  c.expected);
        EXPECT_EQ(result, c.result);
    }
}

// A Link TLV holding the sub-TLVs.
bytes link(const bytes& subtlvs)
{
    return concat({be16(2), be16(static_cast<uint32_t>(subtlvs.size())), subtlvs});
}

std::string link_line(size_t length)
{
    return "\n\t    Link TLV (2), length: " + std::to_string(length);
}

} // namespace

TEST(ospf_te, link_sub_tlvs)
{
    const bytes unreserved = concat({from_hex("0008 0020"), from_hex("4cee6b28 4b3ebc20 49989680 00000000"
                                                                     "4cee6b28 4b3ebc20 49989680 00000000")});
    const bytes switching = concat({from_hex("000f 0024 33 02 0000"), from_hex("4cee6b28 4b3ebc20 49989680 00000000"
                                                                               "4cee6b28 4b3ebc20 49989680 00000000")});
    run_tlv_cases(
        ospf_te_tlvs_print,
        {
            {"addresses, identifiers, metric, group",
             link(from_hex("0002 0008 c0000201 c0000202  0003 0004 c0000101  0004 0004 c0000102"
                           "  0005 0004 00000064  0009 0004 000000ff  000b 0004 00000007  0007 0004 4b3ebc20")),
             link_line(60) + "\n\t      Link ID subTLV (2), length: 8, 192.0.2.1 (0xc0000201), 192.0.2.2 (0xc0000202)"
                             "\n\t      Local Interface IP address subTLV (3), length: 4, 192.0.1.1"
                             "\n\t      Remote Interface IP address subTLV (4), length: 4, 192.0.1.2"
                             "\n\t      Traffic Engineering Metric subTLV (5), length: 4, Metric 100"
                             "\n\t      Administrative Group subTLV (9), length: 4, 0x000000ff"
                             "\n\t      Link Local/Remote Identifier subTLV (11), length: 4, 0.0.0.7 (0x00000007)"
                             "\n\t      Maximum Reservable Bandwidth subTLV (7), length: 4, 100.000 Mbps",
             0},
            {"unreserved bandwidth", link(unreserved),
             link_line(36) +
                 "\n\t      Unreserved Bandwidth subTLV (8), length: 32"
                 "\n\t\tTE-Class 0: 1000.000 Mbps\n\t\tTE-Class 1: 100.000 Mbps\n\t\tTE-Class 2: 10.000 Mbps"
                 "\n\t\tTE-Class 3: 0.000 Mbps\n\t\tTE-Class 4: 1000.000 Mbps\n\t\tTE-Class 5: 100.000 Mbps"
                 "\n\t\tTE-Class 6: 10.000 Mbps\n\t\tTE-Class 7: 0.000 Mbps",
             0},
            {"switching capability", link(switching),
             link_line(40) + "\n\t      Interface Switching Capability subTLV (15), length: 36"
                             "\n\t\tInterface Switching Capability: Layer-2 Switch Capable"
                             "\n\t\tLSP Encoding: Ethernet V2/DIX\n\t\tMax LSP Bandwidth:"
                             "\n\t\t  priority level 0: 1000.000 Mbps\n\t\t  priority level 1: 100.000 Mbps"
                             "\n\t\t  priority level 2: 10.000 Mbps\n\t\t  priority level 3: 0.000 Mbps"
                             "\n\t\t  priority level 4: 1000.000 Mbps\n\t\t  priority level 5: 100.000 Mbps"
                             "\n\t\t  priority level 6: 10.000 Mbps\n\t\t  priority level 7: 0.000 Mbps",
             0},
            {"protection, risk groups, constraints",
             link(from_hex("000e 0004 0a000000  0010 0008 00000001 00000002  0011 000c 00 000000 4cee6b28 49989680")),
             link_line(36) +
                 "\n\t      Link Protection Type subTLV (14), length: 4, Unprotected, Dedicated 1:1"
                 "\n\t      Shared Risk Link Group subTLV (16), length: 8\n\t\t  Shared risk group: 1, 2"
                 "\n\t      Bandwidth Constraints subTLV (17), length: 12"
                 "\n\t\tBandwidth Constraints Model ID: Russian dolls (0)"
                 "\n\t\t  Bandwidth constraint CT0: 1000.000 Mbps\n\t\t  Bandwidth constraint CT1: 10.000 Mbps",
             0},
            {"unknown sub-TLV dumped, padded", link(from_hex("0020 0003 010203 00  0001 0001 02 000000")),
             link_line(16) + "\n\t      unknown subTLV (32), length: 3\n\t\t0x0000:  0102 03"
                             "\n\t      Link Type subTLV (1), length: 1, Multi-Access (2)",
             0},
            {"... not dumped at -vv", link(from_hex("0020 0003 010203 00")),
             link_line(8) + "\n\t      unknown subTLV (32), length: 3", 0, std::nullopt, std::nullopt, 2},
        });
}

TEST(ospf_te, malformed)
{
    run_tlv_cases(
        ospf_te_tlvs_print,
        {
            {"sub-TLV of length 0", link(from_hex("0001 0000 00000000")), link_line(8) + " (invalid)", -1},
            {"link ID of length 6", link(from_hex("0002 0006 c0000201 0000 0000")),
             link_line(12) + "\n\t      Link ID subTLV (2), length: 6 != 4 && != 8 (invalid)", -1},
            {"link type of length 2", link(from_hex("0001 0002 0100 0000")),
             link_line(8) + "\n\t      Link Type subTLV (1), length: 2 != 1 (invalid)", -1},
            {"constraints of 40 bytes", link(concat({from_hex("0011 0028 01000000"), bytes(36, 0)})),
             link_line(44) +
                 "\n\t      Bandwidth Constraints subTLV (17), length: 40"
                 "\n\t\tBandwidth Constraints Model ID: Maximum allocation (1)\n\t\tlength 40 > 36 (invalid)",
             -1},
            {"constraints of 6 bytes", link(from_hex("0011 0006 00000000 0000 0000")),
             link_line(12) + "\n\t      Bandwidth Constraints subTLV (17), length: 6"
                             "\n\t\tBandwidth Constraints Model ID: Russian dolls (0)\n\t\tlength 6 != N x 4 (invalid)",
             -1},
            {"risk groups of 6 bytes", link(from_hex("0010 0006 00000001 0002 0000")),
             link_line(12) + "\n\t      Shared Risk Link Group subTLV (16), length: 6 != N x 4 (invalid)", -1},
            {"sub-TLV longer than its TLV", link(from_hex("0005 0008 00000001")),
             link_line(8) +
                 "\n\t      Traffic Engineering Metric subTLV (5), length: 8\n\t    Remaining TLV length 8 < 12",
             -1},
            {"sub-TLV padding past its TLV", link(from_hex("0001 0001 01")),
             link_line(5) +
                 "\n\t      Link Type subTLV (1), length: 1, Point-to-point (1)\n\t    Remaining TLV length 5 < 8",
             -1},
            {"a TLV of 2 bytes after a sub-TLV header", link(from_hex("0001 0001 01 000000 0001")),
             link_line(10) +
                 "\n\t      Link Type subTLV (1), length: 1, Point-to-point (1)\n\t    Remaining TLV length 2 < 4",
             -1},
            {"router address of 2 bytes", from_hex("0001 0002 c000 0000"),
             "\n\t    Router Address TLV (1), length: 2\n\t    TLV length 2 < 4", -1},
            {"TLV longer than the body", from_hex("0001 0008 c0000201"),
             "\n\t    Router Address TLV (1), length: 8\n\t    Bogus length 8 > 4", -1},
            {"TLV of type 0", from_hex("0000 0004 c0000201"), "\n\t    unknown TLV (0), length: 4", -1},
            {"body of 2 bytes", from_hex("0001 0004"), "\n\t    Remaining LS length 2 < 4", -1, 2},
            {"TLV header not captured", from_hex("0001 0004 c0000201"), "", -2, std::nullopt, 3},
            {"sub-TLV value not captured", link(from_hex("0005 0004 00000001")),
             link_line(8) + "\n\t      Traffic Engineering Metric subTLV (5), length: 4", -2, std::nullopt, 10},
            {"unknown TLV padded past the body", from_hex("0007 0005 0102030405"),
             "\n\t    unknown TLV (7), length: 5\n\t      0x0000:  0102 0304 05\n\t    Bogus padded length 8 > 5", -1},
        });
}

TEST(ospf_grace, tlvs)
{
    run_tlv_cases(
        ospf_grace_tlvs_print,
        {
            {"period, reason, address", from_hex("0001 0004 00000078  0002 0001 01 000000  0003 0004 c0000201"),
             "\n\t    Grace Period TLV (1), length 4, value: 120s"
             "\n\t    Graceful restart Reason TLV (2), length 1, value: Software Restart (1)"
             "\n\t    IPv4 interface address TLV (3), length 4, value: 192.0.2.1",
             0},
            {"unknown reason", from_hex("0002 0001 09 000000"),
             "\n\t    Graceful restart Reason TLV (2), length 1, value: Unknown (9)", 0},
            {"type 4 of 5 bytes alone in 9", from_hex("0004 0005 0102030405"),
             "\n\t    unknown TLV (4), length 5, value: \n\t      0x0000:  0102 0304 05\n\t    Bogus padded length 8 > "
             "5",
             -1},
            {"period of 3 bytes", from_hex("0001 0003 000078 00"),
             "\n\t    Grace Period TLV (1), length 3, value: \n\t    Bogus length 3 != 4", -1},
            {"reason of 2 bytes", from_hex("0002 0002 0100 0000"),
             "\n\t    Graceful restart Reason TLV (2), length 2, value: \n\t    Bogus length 2 != 1", -1},
            {"value not captured", from_hex("0001 0004 00000078"),
             "\n\t    Grace Period TLV (1), length 4, value: ", -2, std::nullopt, 6},
            {"longer than the body", from_hex("0003 0008 c0000201"),
             "\n\t    IPv4 interface address TLV (3), length 8, value: \n\t    Bogus length 8 > 4", -1},
            {"length 0", from_hex("0001 0000"), "\n\t    Grace Period TLV (1), length 0, value: ", -1},
        });
}
