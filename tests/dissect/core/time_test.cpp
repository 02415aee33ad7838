#include <gtest/gtest.h>

#include "tests/support/dissect_runner.h"

using dissect_test::runner;

TEST(time_printing, relative_times)
{
    runner r;
    struct row {
        uint32_t seconds;
        const char* text;
    };
    for (const row& c : {row{0, "0s"}, row{3723, "1h2m3s"}, row{86400, "1d"}, row{31536000 + 60, "1y1m"},
                         row{604800 + 1, "1w1s"}, row{4294967295u, "136y10w6h28m15s"}}) {
        print_relative_time(&r.context(), c.seconds);
        EXPECT_EQ(r.take_output(), c.text);
    }
    print_signed_relative_time(&r.context(), -61);
    EXPECT_EQ(r.take_output(), "-1m1s");
    print_signed_relative_time(&r.context(), INT32_MIN);
    EXPECT_EQ(r.take_output(), "-68y5w3h14m8s");
}

TEST(time_printing, ntp_timestamps)
{
    runner r;
    EXPECT_EQ(r.call(frames::from_hex("00000000 80000000"), ntp_timestamp_print), "0.500000000");
    EXPECT_EQ(r.call(frames::from_hex("83aa7e80 00000000"), ntp_timestamp_print),
              "2208988800.000000000 (1970-01-01T00:00:00Z)");
    // Before 1970 converts like any other time.
    EXPECT_EQ(r.call(frames::from_hex("00000001 00000000"), ntp_timestamp_print),
              "1.000000000 (1900-01-01T00:00:01Z)");
    EXPECT_EQ(r.call(frames::from_hex("00000001 0000"), [](dissect_context* ctx, const uint8_t* p) {
        ctx->protocol_name = "ntp";
        ntp_timestamp_print(ctx, p);
    }),
              " [|ntp]");
}

TEST(time_printing, format_time_failures)
{
    char buffer[4];
    EXPECT_STREQ(nd_format_time(buffer, sizeof buffer, "%Y", nullptr),
                 "[localtime() or gmtime() couldn't convert the date and time]");
    struct tm tm {};
    tm.tm_year = 70;
    EXPECT_STREQ(nd_format_time(buffer, sizeof buffer, "%Y-%m-%d", &tm), "[nd_format_time() buffer is too small]");
    EXPECT_STREQ(nd_format_time(buffer, sizeof buffer, "%y", &tm), "70");
}
