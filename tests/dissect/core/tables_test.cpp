#include <gtest/gtest.h>

#include "dissect/core/tables.h"

TEST(shared_tables, names_of_examples)
{
    EXPECT_STREQ(value_name_string(ethertype_names, nullptr, 0x9100), "802.1Q-9100");
    EXPECT_STREQ(value_name_string(ethertype_names, nullptr, 0xd28b), "Arista Vendor Specific Protocol");
    EXPECT_STREQ(value_name_string(oui_names, "Unknown", 0x0080c2), "Ethernet bridged");
    EXPECT_STREQ(value_name_string(oui_names, "Unknown", 0xd0f0db), "Ericsson");
    for (uint32_t family : {24u, 28u, 30u})
        EXPECT_STREQ(value_name_string(bsd_address_family_names, nullptr, family), "IPv6");
    EXPECT_STREQ(value_name_string(ip_proto_names, nullptr, 143), "Ethernet");
    EXPECT_STREQ(value_name_string(nlpid_names, nullptr, 0x8e), "IPv6");
    EXPECT_STREQ(value_name_string(address_family_names, nullptr, 196), "Layer-2 VPN");
    EXPECT_STREQ(value_name_string(enterprise_names, nullptr, 46098), "Ericsson Canada");
    EXPECT_STREQ(value_name_string(gmpls_payload_id_names, nullptr, 58), "Fiber Channel");
    EXPECT_STREQ(value_name_string(signature_status_names, nullptr, 3), "unchecked");
    EXPECT_STREQ(flag_names_string(gmpls_link_protection_names, nullptr, 0x11), "Extra Traffic, Dedicated 1+1");
}

// A row lost in transcription shows here first.
TEST(shared_tables, row_counts)
{
    struct table {
        const char* name;
        const value_name* rows;
        size_t count;
    };
    const table tables[] = {
        {"ethertype_names", ethertype_names, 53},
        {"ip_proto_names", ip_proto_names, 28},
        {"nlpid_names", nlpid_names, 15},
        {"oui_names", oui_names, 26},
        {"address_family_names", address_family_names, 18},
        {"bsd_address_family_names", bsd_address_family_names, 8},
        {"gmpls_link_protection_names", gmpls_link_protection_names, 8},
        {"gmpls_switch_cap_names", gmpls_switch_cap_names, 8},
        {"gmpls_encoding_names", gmpls_encoding_names, 11},
        {"gmpls_payload_id_names", gmpls_payload_id_names, 59},
        {"bandwidth_constraints_model_names", bandwidth_constraints_model_names, 3},
        {"enterprise_names", enterprise_names, 62},
        {"signature_status_names", signature_status_names, 4},
    };
    for (const table& t : tables) {
        size_t n = 0;
        while (t.rows[n].name != nullptr)
            ++n;
        EXPECT_EQ(n, t.count) << t.name;
    }
}
