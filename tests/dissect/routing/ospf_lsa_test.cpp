#include "dissect/core/value_names.h"
#include "dissect/routing/ospf_internal.h"
#include "tests/dissect/routing/ospf_test_support.h"

using namespace ospf_test;
using app_test::verbosity;

namespace
{

// "LSA #n", the header lines of an LSA from 192.0.2.1 and its type line.
std::string lsa_head(uint32_t number, uint32_t body_length, const std::string& type_line,
                     const std::string& options = "External")
{
    return "\n\t  LSA #" + std::to_string(number) +
           "\n\t  Advertising Router 192.0.2.1, seq 0x80000001, age 3s, length " + std::to_string(body_length) +
           "\n\t    " + type_line + "\n\t    Options: [" + options + "]";
}

const std::string router_type = "Router LSA (1), LSA-ID: 192.0.2.1";
const std::string network_type = "Network LSA (2), LSA-ID: 192.0.2.1";

// An Update of the LSAs and what its first lines print at -v.
app_test::payload_case update_case(const char* what, const std::vector<bytes>& lsas, const std::string& body_text,
                                   int verbose = 1)
{
    const bytes packet = ls_update2(lsas);
    const std::string count = std::to_string(lsas.size()) + (lsas.size() == 1 ? " LSA" : " LSAs");
    return {what, packet, update2_head(static_cast<uint32_t>(packet.size()), count) + body_text, verbosity(verbose)};
}

const bytes network_body = from_hex("ffffff00 c0000201 c0000202");
// The network LSA of network_body as LSA #number.
std::string network_text(uint32_t number = 1)
{
    return lsa_head(number, 12, network_type) +
           "\n\t    Mask 255.255.255.0\n\t    Connected Routers:\n\t      192.0.2.1\n\t      192.0.2.2";
}

} // namespace

TEST(ospf2_lsa, router_network_and_summaries)
{
    run_ospf2({
        update_case(
            "router LSA, one point-to-point link", {lsa2({}, from_hex("01 00 0001  c0000202 c0000101 01 00 000a"))},
            lsa_head(1, 16, router_type) + "\n\t    Router LSA Options: [ABR]"
                                           "\n\t      Neighbor Router-ID: 192.0.2.2, Interface Address: 192.0.1.1"
                                           "\n\t\ttopology default (0), metric 10"),
        update_case("router LSA, stub with a TOS entry and a virtual link",
                    {lsa2({}, from_hex("06 00 0002  c0000300 ffffff00 03 01 0001 01 00 0014"
                                       "  c0000205 c0000101 04 00 0005"))},
                    lsa_head(1, 32, router_type) +
                        "\n\t    Router LSA Options: [ASBR, Virtual]"
                        "\n\t      Stub Network: 192.0.3.0, Mask: 255.255.255.0"
                        "\n\t\ttopology default (0), metric 1\n\t\ttopology multicast (1), metric 20"
                        "\n\t      Virtual Link: Neighbor Router-ID: 192.0.2.5, Interface Address: 192.0.1.1"
                        "\n\t\ttopology default (0), metric 5"),
        update_case("unknown link type ends that LSA only",
                    {lsa2({}, from_hex("00 00 0002  c0000202 c0000101 05 00 000a  c0000203 c0000101 01 00 000a")),
                     lsa2({.type = 2}, network_body)},
                    lsa_head(1, 28, router_type) +
                        "\n\t    Router LSA Options: [none]\n\t      Unknown Router Link Type (5)" + network_text(2)),
        update_case("router LSA ending at the captured end, no links: whole, not cut",
                    {lsa2({}, from_hex("00 00 0000"))},
                    lsa_head(1, 4, router_type) + "\n\t    Router LSA Options: [none]"),
        update_case("a link the LSA's length leaves out is not read from the next LSA",
                    {lsa2({}, from_hex("00 00 0001")), lsa2({.type = 2}, network_body)},
                    lsa_head(1, 4, router_type) + "\n\t    Router LSA Options: [none] (invalid)" + network_text(2)),
        update_case("network LSA", {lsa2({.type = 2}, network_body)}, network_text()),
        update_case("a router the LSA's length cuts is not read from the next LSA",
                    {lsa2({.type = 2}, from_hex("ffffff00 c0000201 c000")), lsa2({.type = 2}, network_body)},
                    lsa_head(1, 10, network_type) +
                        "\n\t    Mask 255.255.255.0\n\t    Connected Routers:\n\t      192.0.2.1 (invalid)" +
                        network_text(2)),
        update_case("summary LSA", {lsa2({.type = 3}, from_hex("ffffff00 0000000a 01000014"))},
                    lsa_head(1, 12, "Summary LSA (3), LSA-ID: 192.0.2.1") +
                        "\n\t    Mask 255.255.255.0\n\t\ttopology default (0) metric 10"
                        "\n\t\ttopology multicast (1) metric 20"),
        update_case("ASBR summary LSA", {lsa2({.type = 4}, from_hex("00000000 82000005"))},
                    lsa_head(1, 8, "ASBR Summary LSA (4), LSA-ID: 192.0.2.1") +
                        "\n\t\ttopology management (2) metric 5"),
        update_case("summary LSA without metrics: whole, not cut", {lsa2({.type = 3}, from_hex("ffffff00"))},
                    lsa_head(1, 4, "Summary LSA (3), LSA-ID: 192.0.2.1") + "\n\t    Mask 255.255.255.0"),
    });
}

TEST(ospf2_lsa, external_multicast_and_others)
{
    run_ospf2({
        update_case("external LSA",
                    {lsa2({.type = 5}, from_hex("ffff0000  80ffffff 00000000 00000000"
                                                "  00000064 c0000209 0000002a"))},
                    lsa_head(1, 28, "External LSA (5), LSA-ID: 192.0.2.1") +
                        "\n\t    Mask 255.255.0.0\n\t\ttopology default (0), type 2, metric infinite"
                        "\n\t\ttopology default (0), type 1, metric 100, forward 192.0.2.9, tag 0.0.0.42"),
        update_case("NSSA LSA", {lsa2({.type = 7, .options = 0x08}, from_hex("ffffff00 8000000a 00000000 00000000"))},
                    lsa_head(1, 16, "NSSA LSA (7), LSA-ID: 192.0.2.1", "NSSA") +
                        "\n\t    Mask 255.255.255.0\n\t\ttopology default (0), type 2, metric 10"),
        update_case("multicast membership",
                    {lsa2({.type = 6}, from_hex("00000001 c0000201 00000002 c0000202"
                                                " 00000009 00000000"))},
                    lsa_head(1, 24, "Multicast Group LSA (6), LSA-ID: 192.0.2.1") +
                        "\n\t    Router Router-ID 192.0.2.1\n\t    Network Designated Router 192.0.2.2"
                        "\n\t    unknown VertexType (9)"),
        update_case("type 8 prints no body", {lsa2({.type = 8}, from_hex("01020304"))},
                    lsa_head(1, 4, "unknown LSA (8), LSA-ID: 192.0.2.1")),
        update_case("-vv dumps every body", {lsa2({.type = 2}, network_body), lsa2({.type = 8}, from_hex("01020304"))},
                    network_text() + "\n\t    0x0000:  ffff ff00 c000 0201 c000 0202" +
                        lsa_head(2, 4, "unknown LSA (8), LSA-ID: 192.0.2.1") + "\n\t    0x0000:  0102 0304",
                    2),
    });
}

TEST(ospf2_lsa, opaque)
{
    const std::string te_type = "Area Local Opaque LSA (10), Opaque-Type Traffic Engineering LSA (1), Opaque-ID 1";
    const bytes te_body = from_hex("0001 0004 c0000201  0002 0018  0001 0001 01000000  0006 0004 4cee6b28"
                                   "  0005 0004 0000000a");
    const std::string te_text = "\n\t    Router Address TLV (1), length: 4, 192.0.2.1\n\t    Link TLV (2), length: 24"
                                "\n\t      Link Type subTLV (1), length: 1, Point-to-point (1)"
                                "\n\t      Maximum Bandwidth subTLV (6), length: 4, 1000.000 Mbps"
                                "\n\t      Traffic Engineering Metric subTLV (5), length: 4, Metric 10";
    run_ospf2({
        update_case("traffic engineering", {lsa2({.type = 10, .id = "1.0.0.1"}, te_body)},
                    lsa_head(1, 36, te_type) + te_text),
        update_case("a TE sub-TLV of length 0 ends the LSA, the next one follows",
                    {lsa2({.type = 10, .id = "1.0.0.1"}, from_hex("0002 0008 0001 0000 00000000")),
                     lsa2({.type = 2}, network_body)},
                    lsa_head(1, 12, te_type) + "\n\t    Link TLV (2), length: 8 (invalid)" + network_text(2) +
                        "\n\t    0x0000:  ffff ff00 c000 0201 c000 0202",
                    2),
        update_case("grace",
                    {lsa2({.type = 9, .id = "3.0.0.0"}, from_hex("0001 0004 00000078  0002 0001 02000000"
                                                                 "  0003 0004 c0000201"))},
                    lsa_head(1, 24, "Link Local Opaque LSA (9), Opaque-Type Graceful restart LSA (3), Opaque-ID 0") +
                        "\n\t    Grace Period TLV (1), length 4, value: 120s"
                        "\n\t    Graceful restart Reason TLV (2), length 1, value: Software Reload/Upgrade (2)"
                        "\n\t    IPv4 interface address TLV (3), length 4, value: 192.0.2.1"),
        update_case("router information", {lsa2({.type = 10, .id = "4.0.0.0"}, from_hex("0001 0004 00000030"))},
                    lsa_head(1, 8, "Area Local Opaque LSA (10), Opaque-Type Router Information LSA (4), Opaque-ID 0") +
                        "\n\t    Router Capabilities TLV (1), length: 4, value: "
                        "Capabilities: graceful restart capable, graceful restart helper"),
        update_case("router information: padding past the body",
                    {lsa2({.type = 10, .id = "4.0.0.0"}, from_hex("0002 0005 0102030405"))},
                    lsa_head(1, 9, "Area Local Opaque LSA (10), Opaque-Type Router Information LSA (4), Opaque-ID 0") +
                        "\n\t    unknown TLV (2), length: 5, value: \n\t      0x0000:  0102 0304 05"
                        "\n\t    Bogus padded length 8 > 5"),
        update_case("router information: capabilities of 3 bytes",
                    {lsa2({.type = 10, .id = "4.0.0.0"}, from_hex("0001 0003 010203 00"))},
                    lsa_head(1, 8, "Area Local Opaque LSA (10), Opaque-Type Router Information LSA (4), Opaque-ID 0") +
                        "\n\t    Router Capabilities TLV (1), length: 3, value: \n\t    Bogus length 3 != 4"),
        update_case("unknown opaque type at -v", {lsa2({.type = 11, .id = "7.0.0.5"}, from_hex("01020304"))},
                    lsa_head(1, 4, "Domain Wide Opaque LSA (11), Opaque-Type unknown LSA (7), Opaque-ID 5") +
                        "\n\t    0x0000:  0102 0304"),
        update_case("... dumped once at -vv", {lsa2({.type = 11, .id = "7.0.0.5"}, from_hex("01020304"))},
                    lsa_head(1, 4, "Domain Wide Opaque LSA (11), Opaque-Type unknown LSA (7), Opaque-ID 5") +
                        "\n\t    0x0000:  0102 0304",
                    2),
    });
    // The TLVs run to the LSA's end: a capture that ends first, where a TLV
    // starts too, is shown.
    const bytes te_update = ls_update2({lsa2({.type = 10, .id = "1.0.0.1"}, te_body)});
    const std::string te_head =
        update2_head(static_cast<uint32_t>(te_update.size()), "1 LSA") + lsa_head(1, 36, te_type);
    run_ospf2({
        {"traffic engineering cut where the TLVs start", te_update, te_head + " [|ospf2]", verbosity(1), 48},
        {"traffic engineering cut where the second TLV starts", te_update,
         te_head + "\n\t    Router Address TLV (1), length: 4, 192.0.2.1 [|ospf2]", verbosity(1), 56},
    });
}

TEST(ospf2_lsa, lengths_that_do_not_fit)
{
    run_ospf2({
        // The packet is whole: an LSA past its length is invalid, not cut.
        update_case("an LSA whose length runs past the packet",
                    {lsa2({.type = 2, .length = 40}, from_hex("ffffff00 c0000201"))}, "\n\t  LSA #1 (invalid)"),
        update_case("an LSA length below the header", {lsa2({.type = 2, .length = 12}, network_body)},
                    "\n\t  LSA #1\n\t    Bogus length 12 < header (20)"),
        {"more LSAs counted than present", ls_update2({lsa2({.type = 2}, network_body)}, 3),
         update2_head(60, "3 LSAs") + network_text() + "\n\t  LSA #2 (invalid)", verbosity(1)},
        {"a count of 2^32 - 1 ends at the packet's end", ls_update2({}, 0xffffffff),
         update2_head(28, "4294967295 LSAs") + "\n\t  LSA #1 (invalid)", verbosity(1)},
    });
}

TEST(ospf2_lsa, options_texts_for_every_value)
{
    for (uint32_t options = 0; options < 256; ++options)
        EXPECT_EQ(ospf_options_text(static_cast<uint8_t>(options)),
                  std::string(flag_names_string(ospf_option_names, "none", options)))
            << options;
}
