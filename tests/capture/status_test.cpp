#include "capture/handle.h"
#include "capture/pcap.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

TEST(StatusText, FixedAndUnknownCodes)
{
    struct {
        int code;
        const char* text;
    } cases[] = {
        {1, "Generic warning"},
        {3, "That type of time stamp is not supported by that device"},
        {-2, "Loop terminated by pcap_breakloop"},
        {-4, "The setting can't be changed after the pcap_t is activated"},
        {-5, "No such device exists"},
        {-13, "Packet capture is not supported on that device"},
        {0, "Unknown error: 0"},
        {4, "Unknown error: 4"},
        {-14, "Unknown error: -14"},
        {-2147483647 - 1, "Unknown error: -2147483648"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(pcap_status_text(c.code), c.text) << c.code;
}

TEST(StatusText, ErrnoMessages)
{
    char buffer[64];
    format_errno_message(buffer, sizeof buffer, ENOENT, "open %s", "x");
    EXPECT_STREQ(buffer, "open x: No such file or directory");
    EXPECT_STREQ(pcap_errno_text(EPERM), "Operation not permitted");
    EXPECT_STREQ(pcap_errno_text(123456), "Unknown error: 123456");

    // Within two bytes of the end: no room for the separator.
    char small[8];
    format_errno_message(small, sizeof small, ENOENT, "%s", "abcdef");
    EXPECT_STREQ(small, "abcdef");
    // Three bytes: the separator and a cut error text, terminated.
    format_errno_message(small, sizeof small, ENOENT, "%s", "abcd");
    EXPECT_STREQ(small, "abcd: N");
    // A message longer than the buffer is cut and gets no suffix.
    format_errno_message(small, sizeof small, ENOENT, "%s", "abcdefghijk");
    EXPECT_STREQ(small, "abcdefg");
    // errno is preserved for the caller.
    errno = EAGAIN;
    pcap_errno_text(ENOENT);
    EXPECT_EQ(errno, EAGAIN);
}

TEST(LinkTypeNames, Lookups)
{
    EXPECT_EQ(pcap_datalink_from_name("EN10MB"), 1);
    EXPECT_EQ(pcap_datalink_from_name("en10mb"), 1);
    EXPECT_EQ(pcap_datalink_from_name("DLT_EN10MB"), -1);
    EXPECT_EQ(pcap_datalink_from_name("pfsync"), 246);
    EXPECT_EQ(pcap_datalink_from_name("linux_sll2"), 276);
    EXPECT_EQ(pcap_datalink_name(2), nullptr);
    EXPECT_EQ(pcap_datalink_name(112), nullptr);
    EXPECT_STREQ(pcap_datalink_name(219), "MPLS");
    EXPECT_STREQ(pcap_datalink_description(113), "Linux cooked v1");
    EXPECT_STREQ(pcap_datalink_description(165), "BACnet MS/TP");
    EXPECT_STREQ(pcap_datalink_description(140), "SS7 MTP2");
    EXPECT_EQ(pcap_datalink_description(2), nullptr);
    EXPECT_STREQ(pcap_datalink_description_or_number(2), "DLT 2");
    EXPECT_STREQ(pcap_datalink_description_or_number(-1), "DLT -1");
    EXPECT_STREQ(pcap_datalink_description_or_number(1), "Ethernet");

    // Every row has a unique upper-case name and a description.
    int rows = 0;
    for (int value = -1; value < 70000; ++value) {
        const char* name = pcap_datalink_name(value);
        if (name == nullptr)
            continue;
        ++rows;
        EXPECT_EQ(pcap_datalink_from_name(name), value) << name;
        ASSERT_NE(pcap_datalink_description(value), nullptr) << name;
        for (const char* p = name; *p; ++p)
            EXPECT_FALSE(*p >= 'a' && *p <= 'z') << name;
    }
    EXPECT_EQ(rows, 152);
}

TEST(LinkTypeNames, TimeStampTypesAndFolding)
{
    EXPECT_EQ(pcap_tstamp_type_from_name("Adapter_Unsynced"), 4);
    EXPECT_EQ(pcap_tstamp_type_from_name("host"), 0);
    EXPECT_EQ(pcap_tstamp_type_from_name("hostx"), -1);
    EXPECT_STREQ(pcap_tstamp_type_name(5), "host_hiprec_unsynced");
    EXPECT_STREQ(pcap_tstamp_type_description(1), "Host, low precision");
    EXPECT_EQ(pcap_tstamp_type_name(6), nullptr);
    EXPECT_EQ(pcap_tstamp_type_description(-1), nullptr);

    EXPECT_EQ(case_fold_compare("abc", "ABC"), 0);
    EXPECT_LT(case_fold_compare("abc", "abd"), 0);
    EXPECT_GT(case_fold_compare("abcd", "abc"), 0);
    EXPECT_EQ(case_fold_compare("\xC1", "\xE1"), 0);
    EXPECT_NE(case_fold_compare("\xC0", "\xE0"), 0);
    EXPECT_NE(case_fold_compare("\xDB", "\xFB"), 0);
}
