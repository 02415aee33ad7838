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

// The clock text of a second is reused by the next packets of that second; a
// new second, a change between time and date-and-time, or UTC against local
// time converts again, and a failed conversion is never reused.
TEST(time_printing, clock_text_of_consecutive_packets)
{
    runner r;
    dissect_context* ctx = &r.context();
    struct step {
        int64_t seconds;
        int64_t fraction;
        int with_date;
        int local;
        const char* text;
    };
    const step steps[] = {
        {1700000000, 1, 0, 1, "22:13:20.000001"},
        {1700000000, 2, 0, 1, "22:13:20.000002"},
        {1700000000, 3, 1, 1, "2023-11-14 22:13:20.000003"},
        {1700000000, 4, 1, 0, "2023-11-14 22:13:20.000004"},
        {1700000001, 5, 1, 0, "2023-11-14 22:13:21.000005"},
        {1700000001, 6, 0, 0, "22:13:21.000006"},
        {86400, 7, 0, 0, "00:00:00.000007"},
        {INT64_MAX, 8, 1, 0, "[localtime() or gmtime() couldn't convert the date and time].000008"},
        {INT64_MAX, 9, 1, 0, "[localtime() or gmtime() couldn't convert the date and time].000009"},
        {86400, 10, 1, 0, "1970-01-02 00:00:00.000010"},
    };
    for (const step& s : steps) {
        const timestamp_value ts{s.seconds, s.fraction};
        print_timestamp_clock(ctx, &ts, s.with_date, s.local);
        EXPECT_EQ(r.take_output(), s.text) << s.seconds << "." << s.fraction;
    }
}
