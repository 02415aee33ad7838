#include <gtest/gtest.h>

#include "dissect/core/timestamps.h"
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
    EXPECT_EQ(r.call(frames::from_hex("00000001 00000000"), ntp_timestamp_print), "1.000000000 (1900-01-01T00:00:01Z)");
    EXPECT_EQ(r.call(frames::from_hex("00000001 0000"),
                     [](dissect_context* ctx, const uint8_t* p) {
                         ctx->protocol_name = "ntp";
                         ntp_timestamp_print(ctx, p);
                     }),
              " [|ntp]");
}

// The date of an NTP time stamp is worked out without the C library: it
// matches gmtime and strftime across the whole 32-bit range, the leap days
// of 1904 and 2000 and the missing one of 1900 among them.
TEST(time_printing, ntp_dates_match_the_library)
{
    runner r;
    std::vector<uint32_t> seconds = {1,          86399,       86400,       5097600,     5184000,    0x83aa7e7f,
                                     0x83aa7e80, 3155673600u, 3160857600u, 3160944000u, 0xfffffffe, 0xffffffff};
    // 1900-02-28, 1900-03-01, 1904-02-29, 2000-02-29 and a walk past every day.
    for (const uint32_t day : {58u, 59u, 1519u, 36583u, 36584u})
        seconds.push_back(day * 86400 + 43210);
    for (uint64_t s = 12345; s <= 0xffffffff; s += 86400 * 7 + 3601)
        seconds.push_back(static_cast<uint32_t>(s));
    for (const uint32_t s : seconds) {
        const uint8_t stamp[8] = {static_cast<uint8_t>(s >> 24),
                                  static_cast<uint8_t>(s >> 16),
                                  static_cast<uint8_t>(s >> 8),
                                  static_cast<uint8_t>(s),
                                  0,
                                  0,
                                  0,
                                  0};
        time_t unix_seconds = static_cast<time_t>(int64_t{s} - INT64_C(2208988800));
        struct tm broken_down;
        char date[64];
        strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", gmtime_r(&unix_seconds, &broken_down));
        EXPECT_EQ(r.call(std::vector<uint8_t>(stamp, stamp + 8), ntp_timestamp_print),
                  std::to_string(s) + ".000000000 (" + date + ")")
            << s;
    }
}

TEST(time_printing, format_time_failures)
{
    char buffer[4];
    EXPECT_STREQ(nd_format_time(buffer, sizeof buffer, "%Y", nullptr),
                 "[localtime() or gmtime() couldn't convert the date and time]");
    struct tm tm {
    };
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
