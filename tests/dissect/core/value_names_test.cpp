#include <gtest/gtest.h>

#include <string>

#include "dissect/core/value_names.h"

namespace
{
constexpr value_name letters[] = {{0x01, "A"}, {0x02, "B"}, {0x04, "C"}, {0, nullptr}};
constexpr value_name with_zero[] = {{0x00, "Zero"}, {0x03, "AB"}, {0x01, "A"}, {0, nullptr}};
} // namespace

TEST(value_names, lookup_and_defaults)
{
    EXPECT_STREQ(value_name_string(nullptr, nullptr, 7), "#7");
    EXPECT_STREQ(value_name_string(nullptr, "unknown (%u)", 7), "unknown (7)");
    EXPECT_STREQ(value_name_string(letters, nullptr, 2), "B");
    EXPECT_STREQ(value_name_string(letters, "Unknown", 9), "Unknown");
    char buffer[4];
    EXPECT_STREQ(value_name_format(nullptr, "%u", 123456, buffer, sizeof buffer), "123");
}

TEST(value_names, four_results_live_at_once)
{
    const char* first = value_name_string(nullptr, nullptr, 1);
    const char* second = value_name_string(nullptr, nullptr, 2);
    value_name_string(nullptr, nullptr, 3);
    value_name_string(nullptr, nullptr, 4);
    EXPECT_STREQ(first, "#1");
    EXPECT_STREQ(second, "#2");
    value_name_string(nullptr, nullptr, 5);
    EXPECT_STREQ(first, "#5");
}

TEST(value_names, flag_names)
{
    EXPECT_STREQ(flag_names_string(letters, nullptr, 0x05), "A, C");
    EXPECT_STREQ(flag_names_string(letters, nullptr, 0), "#00000000");
    EXPECT_STREQ(flag_names_string(letters, "none", 0x08), "none");
    EXPECT_STREQ(flag_names_concat(letters, nullptr, 0x03), "AB");
    EXPECT_STREQ(flag_names_join(letters, nullptr, 0x07, "|"), "A|B|C");
    // A zero row never matches; a combined row and its single bits all do.
    EXPECT_STREQ(flag_names_string(with_zero, nullptr, 0), "#00000000");
    EXPECT_STREQ(flag_names_string(with_zero, nullptr, 0x03), "AB, A");
    EXPECT_STREQ(flag_names_string(with_zero, nullptr, 0x02), "#00000002");
}

TEST(value_names, long_flag_names_are_cut_at_the_buffer)
{
    static const std::string long_name(600, 'x');
    const value_name rows[] = {{1, long_name.c_str()}, {2, long_name.c_str()}, {0, nullptr}};
    std::string joined = flag_names_string(rows, nullptr, 3);
    EXPECT_LE(joined.size(), 1024u);
    EXPECT_EQ(joined.substr(0, 602), long_name + ", ");
}

TEST(value_names, appended_flag_names_match_the_string)
{
    // Long names put the 1024-byte cut inside a separator, just after one,
    // inside a name and past a first name of its own.
    static const std::string n1021(1021, 'a'), n1022(1022, 'b'), n1024(1024, 'c'), n1025(1025, 'd'), n500(500, 'e');
    const value_name cut_in_separator[] = {{1, n1021.c_str()}, {2, "x"}, {0, nullptr}};
    const value_name cut_after_separator[] = {{1, n1022.c_str()}, {2, "x"}, {0, nullptr}};
    const value_name cut_in_name[] = {{1, n500.c_str()}, {2, n500.c_str()}, {4, "x"}, {0, nullptr}};
    const value_name whole_first[] = {{1, n1024.c_str()}, {2, "x"}, {0, nullptr}};
    const value_name too_long_first[] = {{1, n1025.c_str()}, {2, "x"}, {0, nullptr}};
    struct row {
        const char* what;
        const value_name* table;
        const char* default_format;
        uint32_t flags;
    };
    const row rows[] = {
        {"names", letters, nullptr, 0x05},
        {"no table", nullptr, "none", 1},
        {"default format", letters, "unknown 0x%02x", 0x08},
        {"built-in default", letters, nullptr, 0},
        {"zero row and combined row", with_zero, nullptr, 0x03},
        {"cut in a separator", cut_in_separator, nullptr, 3},
        {"cut after a separator", cut_after_separator, nullptr, 3},
        {"cut in a name", cut_in_name, nullptr, 7},
        {"first name fills the buffer", whole_first, nullptr, 3},
        {"first name longer than the buffer", too_long_first, "none", 3},
    };
    for (const row& r : rows) {
        const std::string expected = flag_names_string(r.table, r.default_format, r.flags);
        char text[1100];
        const char* end = append_flag_names(text_builder(text), r.table, r.default_format, r.flags).at;
        const char* start = text;
        EXPECT_EQ(std::string(start, end), expected) << r.what;
    }
}

TEST(value_names, index_names_and_tables_of_tables)
{
    const char* const names[] = {"zero", nullptr, "two"};
    EXPECT_STREQ(index_name_string(names, 3, nullptr, 0), "zero");
    EXPECT_STREQ(index_name_string(names, 3, nullptr, 1), "#1");
    EXPECT_STREQ(index_name_string(names, 3, nullptr, -1), "#-1");
    EXPECT_STREQ(index_name_string(names, 3, "bad %d", 3), "bad 3");

    constexpr value_name a[] = {{1, "a"}, {0, nullptr}};
    constexpr value_name b[] = {{1, "b"}, {0, nullptr}};
    const value_table_entry direct[] = {{0, a}, {1, b}};
    const value_table_entry shuffled[] = {{7, a}, {0, b}};
    EXPECT_EQ(value_table_find(direct, 2, 1), b);
    EXPECT_EQ(value_table_find(shuffled, 2, 0), b);
    EXPECT_EQ(value_table_find(shuffled, 2, 7), a);
    EXPECT_EQ(value_table_find(shuffled, 2, 3), nullptr);
}

TEST(value_names, prefix_lengths)
{
    EXPECT_EQ(netmask_to_prefix_len(0), 0);
    EXPECT_EQ(netmask_to_prefix_len(0xffffffff), 32);
    EXPECT_EQ(netmask_to_prefix_len(0xffffff00), 24);
    EXPECT_EQ(netmask_to_prefix_len(0xff00ff00), -1);
    const uint8_t v24[16] = {0xff, 0xff, 0xff, 0x00};
    const uint8_t gap[16] = {0xff, 0x0f, 0xff};
    const uint8_t all[16] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                             0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(ipv6_netmask_to_prefix_len(v24), 24);
    EXPECT_EQ(ipv6_netmask_to_prefix_len(gap), 8);
    EXPECT_EQ(ipv6_netmask_to_prefix_len(all), 128);
}

TEST(value_names, ip_protocol_short_names)
{
    EXPECT_STREQ(ip_proto_short_name(6), "tcp");
    EXPECT_STREQ(ip_proto_short_name(142), "rohc");
    EXPECT_EQ(ip_proto_short_name(61), nullptr);
    EXPECT_EQ(ip_proto_short_name(143), nullptr);
    EXPECT_STREQ(ip_proto_short_name(255), "reserved");
    int filled = 0;
    for (const char* name : ip_proto_short_names)
        filled += name != nullptr;
    EXPECT_EQ(filled, 141);
    EXPECT_EQ(message_signature_check(nullptr, nullptr, 0, nullptr, nullptr, nullptr), 3);
}
