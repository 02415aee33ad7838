// Packet time stamps in every -t form, and the times dissectors print
// (relative times, NTP time stamps). The clock text of the last second is
// kept: converting a time costs more than printing the rest of a short line.
#include "dissect/core/fields.h"
#include "dissect/core/timestamps.h"

#include <cinttypes>
#include <climits>

namespace
{
// Shared by the two delta modes for the whole run; {0, 0} means not taken.
timestamp_value reference_time;

constexpr const char* before_epoch = "[timestamp < 1970-01-01 00:00:00 UTC]";

// Packets come many to a second, and converting the time costs more than
// printing the rest of a short line: the text of the last second is kept.
struct clock_text {
    int64_t seconds;
    int with_date;
    int local;
    size_t length;
    char text[32];
};
clock_text last_clock_text = {-1, 0, 0, 0, {}};

struct relative_time_unit {
    uint32_t seconds;
    const char* letter;
};
constexpr relative_time_unit relative_time_units[] = {
    {31536000, "y"}, {604800, "w"}, {86400, "d"}, {3600, "h"}, {60, "m"}, {1, "s"},
};
} // namespace

void reset_timestamp_reference()
{
    reference_time = {0, 0};
    last_clock_text.seconds = -1;
}

namespace
{

// The digits of a fraction in range, or false when it takes the general
// formatter (an unknown precision, or a fraction past its width).
bool append_fraction(dissect_context* ctx, text_builder& t, const timestamp_value* ts)
{
    auto fraction = static_cast<uint32_t>(ts->fraction);
    if (ctx->timestamp_precision == 0 && fraction < 1000000) {
        t.character('.').zero_padded(fraction, 6);
        return true;
    }
    if (ctx->timestamp_precision == 1 && fraction < 1000000000) {
        t.character('.').zero_padded(fraction, 9);
        return true;
    }
    return false;
}

} // namespace

void print_timestamp_fraction(dissect_context* ctx, const timestamp_value* ts)
{
    char text[32];
    if (text_builder t(text); append_fraction(ctx, t, ts)) {
        print_composed(ctx, text, t);
        return;
    }
    auto fraction = static_cast<uint32_t>(ts->fraction);
    if (ctx->timestamp_precision == 0)
        ctx->print(ctx, ".%06u", fraction);
    else if (ctx->timestamp_precision == 1)
        ctx->print(ctx, ".%09u", fraction);
    else
        ctx->print(ctx, ".{unknown}");
}

// A fresh conversion of the clock text, kept when it succeeds; a failure text
// otherwise.
[[gnu::noinline]] static const char* convert_clock_text(const timestamp_value* ts, int with_date, int local,
                                                        size_t* length)
{
    clock_text& last = last_clock_text;
    time_t seconds = static_cast<time_t>(ts->seconds);
    struct tm broken_down;
    const struct tm* tm = local ? localtime_r(&seconds, &broken_down) : gmtime_r(&seconds, &broken_down);
    char text[32];
    const char* shown = nd_format_time(text, sizeof text, with_date ? "%Y-%m-%d %H:%M:%S" : "%H:%M:%S", tm);
    if (shown != text) {
        // A failed conversion is not kept.
        last.seconds = -1;
        *length = strlen(shown);
        return shown;
    }
    last = {ts->seconds, with_date, local, strlen(text), {}};
    memcpy(last.text, text, sizeof text);
    *length = last.length;
    return last.text;
}

namespace
{

// The clock text of a second not before the epoch.
inline const char* clock_text_of(const timestamp_value* ts, int with_date, int local, size_t* length)
{
    const clock_text& last = last_clock_text;
    if (last.seconds == ts->seconds && last.with_date == with_date && last.local == local) {
        *length = last.length;
        return last.text;
    }
    return convert_clock_text(ts, with_date, local, length);
}

// Clock text, fraction and the character after them printed as one piece:
// every line starts with them.
inline void print_clock_then(dissect_context* ctx, const timestamp_value* ts, int with_date, int local, char after)
{
    if (ts->seconds >= 0) {
        size_t length;
        const char* shown = clock_text_of(ts, with_date, local, &length);
        if (length < sizeof last_clock_text.text) {
            char text[64];
            if (text_builder t(text); append_fraction(ctx, t.text(shown, length), ts)) {
                print_composed(ctx, text, t.character(after));
                return;
            }
        }
    }
    print_timestamp_clock(ctx, ts, with_date, local);
    print_char(ctx, after);
}

} // namespace

void print_timestamp_clock(dissect_context* ctx, const timestamp_value* ts, int with_date, int local)
{
    if (ts->seconds < 0) {
        ctx->print(ctx, "%s", before_epoch);
        return;
    }
    size_t length;
    const char* shown = clock_text_of(ts, with_date, local, &length);
    print_text(ctx, shown, length);
    print_timestamp_fraction(ctx, ts);
}

void print_timestamp_seconds(dissect_context* ctx, const timestamp_value* ts)
{
    if (ts->seconds < 0) {
        ctx->print(ctx, "%s", before_epoch);
        return;
    }
    ctx->print(ctx, "%u", static_cast<uint32_t>(ts->seconds));
    print_timestamp_fraction(ctx, ts);
}

namespace
{

void print_delta(dissect_context* ctx, const timestamp_value* ts, bool since_previous)
{
    if (reference_time.seconds == 0 && reference_time.fraction == 0)
        reference_time = *ts;
    bool before = ts->seconds < reference_time.seconds ||
                  (ts->seconds == reference_time.seconds && ts->fraction < reference_time.fraction);
    const timestamp_value& later = before ? reference_time : *ts;
    const timestamp_value& earlier = before ? *ts : reference_time;
    // Wrapping arithmetic: only crafted stamps come near the limits.
    timestamp_value delta{
        static_cast<int64_t>(static_cast<uint64_t>(later.seconds) - static_cast<uint64_t>(earlier.seconds)),
        static_cast<int64_t>(static_cast<uint64_t>(later.fraction) - static_cast<uint64_t>(earlier.fraction))};
    if (delta.fraction < 0) {
        delta.seconds = static_cast<int64_t>(static_cast<uint64_t>(delta.seconds) - 1);
        delta.fraction += ctx->timestamp_precision == 1 ? 1000000000 : 1000000;
    }
    ctx->print(ctx, "%s", before ? "-" : " ");
    print_timestamp_clock(ctx, &delta, 0, 0);
    ctx->print(ctx, " ");
    if (since_previous)
        reference_time = *ts;
}

} // namespace

void print_timestamp(dissect_context* ctx, const timestamp_value* ts)
{
    switch (ctx->options.timestamp_mode) {
    case 0:
        print_clock_then(ctx, ts, 0, 1, ' ');
        break;
    case 2:
        print_timestamp_seconds(ctx, ts);
        ctx->print(ctx, " ");
        break;
    case 3:
        print_delta(ctx, ts, true);
        break;
    case 4:
        print_clock_then(ctx, ts, 1, 1, ' ');
        break;
    case 5:
        print_delta(ctx, ts, false);
        break;
    default:
        break;
    }
}

void print_relative_time(dissect_context* ctx, uint32_t seconds)
{
    if (seconds == 0) {
        ctx->print(ctx, "0s");
        return;
    }
    for (const relative_time_unit& unit : relative_time_units) {
        if (seconds == 0)
            break;
        if (unit.seconds > seconds)
            continue;
        ctx->print(ctx, "%u%s", seconds / unit.seconds, unit.letter);
        seconds %= unit.seconds;
    }
}

void print_signed_relative_time(dissect_context* ctx, int32_t seconds)
{
    if (seconds < 0) {
        ctx->print(ctx, "-");
        print_relative_time(ctx, 0u - static_cast<uint32_t>(seconds));
        return;
    }
    print_relative_time(ctx, static_cast<uint32_t>(seconds));
}

const char* nd_format_time(char* buffer, size_t size, const char* format, const struct tm* tm)
{
    if (tm == nullptr)
        return "[localtime() or gmtime() couldn't convert the date and time]";
    if (strftime(buffer, size, format, tm) == 0)
        return "[nd_format_time() buffer is too small]";
    return buffer;
}

namespace
{
// "%Y-%m-%dT%H:%M:%SZ" of NTP seconds (from 1900 to 2036, UTC) as gmtime and
// strftime write it: the civil date from the day count, in years that start
// in March so that a leap day comes last.
void append_ntp_utc_text(text_builder& t, uint32_t ntp_seconds)
{
    constexpr uint32_t days_1900_to_1970 = 25567;
    constexpr uint32_t days_0000_03_01_to_1970 = 719468;
    const uint32_t day_count = ntp_seconds / 86400 - days_1900_to_1970 + days_0000_03_01_to_1970;
    const uint32_t second_of_day = ntp_seconds % 86400;
    const uint32_t era = day_count / 146097;
    const uint32_t day_of_era = day_count - era * 146097;
    const uint32_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const uint32_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const uint32_t month_index = (5 * day_of_year + 2) / 153; // 0 is March
    const uint32_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
    const uint32_t month = month_index < 10 ? month_index + 3 : month_index - 9;
    const uint32_t year = era * 400 + year_of_era + (month <= 2 ? 1 : 0);
    // Every field is below 100 but the year, which is below 10000.
    const auto pair = [](char* at, uint32_t value) { memcpy(at, decimal_digit_pairs + 2 * value, 2); };
    t.need(20);
    char* const p = t.at;
    pair(p, year / 100);
    pair(p + 2, year % 100);
    p[4] = '-';
    pair(p + 5, month);
    p[7] = '-';
    pair(p + 8, day);
    p[10] = 'T';
    pair(p + 11, second_of_day / 3600);
    p[13] = ':';
    pair(p + 14, second_of_day / 60 % 60);
    p[16] = ':';
    pair(p + 17, second_of_day % 60);
    p[19] = 'Z';
    t.at = p + 20;
}
} // namespace

text_builder append_ntp_timestamp(text_builder t, uint32_t seconds, uint32_t fraction)
{
    const uint32_t nanoseconds = ntp_fraction_nanoseconds(fraction);
    // "%u.%09u", then " (%s)" with the UTC date and time unless the seconds are 0.
    t.decimal(seconds).character('.');
    t.need(9);
    *t.at = static_cast<char>('0' + nanoseconds / 100000000);
    write_eight_digits(t.at + 1, nanoseconds % 100000000);
    t.at += 9;
    if (seconds != 0) {
        append_ntp_utc_text(t.literal(" ("), seconds);
        t.character(')');
    }
    return t;
}

void ntp_timestamp_print(dissect_context* ctx, const uint8_t* p)
{
    uint32_t seconds = fetch_be_u32(ctx, p);
    uint32_t fraction = fetch_be_u32(ctx, p + 4);
    char text[64];
    print_composed(ctx, text, append_ntp_timestamp(text_builder(text), seconds, fraction));
}
