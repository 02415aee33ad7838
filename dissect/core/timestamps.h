// Time stamps and times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "dissect/core/context.h"
#include "dissect/core/text_builder.h"

struct timestamp_value {
    int64_t seconds;
    int64_t fraction;
};

void print_timestamp(dissect_context* ctx, const timestamp_value* ts);
void print_timestamp_fraction(dissect_context* ctx, const timestamp_value* ts);
void print_timestamp_clock(dissect_context* ctx, const timestamp_value* ts, int with_date, int local);
void print_timestamp_seconds(dissect_context* ctx, const timestamp_value* ts);
void print_relative_time(dissect_context* ctx, uint32_t seconds);
void print_signed_relative_time(dissect_context* ctx, int32_t seconds);
const char* nd_format_time(char* buffer, size_t size, const char* format, const struct tm* tm);
void ntp_timestamp_print(dissect_context* ctx, const uint8_t* p);
// The same text from the two words, for a caller composing a line; at most 43 bytes.
text_builder append_ntp_timestamp(text_builder t, uint32_t seconds, uint32_t fraction);
// The whole nanoseconds in a 32-bit binary fraction of a second, rounded
// down; fraction * 10^9 needs no more than 62 bits.
inline uint32_t ntp_fraction_nanoseconds(uint32_t fraction)
{
    return static_cast<uint32_t>((uint64_t{fraction} * 1000000000u) >> 32);
}
// Forgets the delta-mode reference time (a new run in the same process).
void reset_timestamp_reference();
