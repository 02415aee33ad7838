#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "dissect/core/tcp_internal.h"

namespace
{

std::string decimal_text(uint32_t value)
{
    char text[16];
    return std::string(text, append_decimal_pairs(text, value));
}

std::string printf_text(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "%" PRIu32, value);
    return text;
}

} // namespace

// The digits come from a fixed-point fraction whose error bound is tightest at
// the ends of each digit count: every value next to a power of ten, the
// largest value, and a spread of values between them must print as "%u".
TEST(append_decimal_pairs, matches_the_format_everywhere_it_could_slip)
{
    std::vector<uint32_t> values = {0, UINT32_MAX, UINT32_MAX - 1, 4294967200u, 2147483648u, 3999999999u,
                                    4000000000u};
    for (uint64_t power = 1; power <= 1000000000; power *= 10)
        for (int64_t offset = -2; offset <= 2; ++offset)
            if (static_cast<int64_t>(power) + offset >= 0)
                values.push_back(static_cast<uint32_t>(static_cast<int64_t>(power) + offset));
    for (uint64_t v = 1; v <= UINT32_MAX; v = v * 3 + 7)
        values.push_back(static_cast<uint32_t>(v));
    for (uint32_t v = 0; v < 20000; ++v) {
        values.push_back(v);
        values.push_back(UINT32_MAX - v);
        values.push_back(v * 214749u);
    }
    for (uint32_t value : values)
        ASSERT_EQ(decimal_text(value), printf_text(value)) << value;
}
