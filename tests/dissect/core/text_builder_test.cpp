#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "dissect/core/value_names.h"

namespace
{

constexpr value_name sizing_names[] = {{1, "one"}, {2, "twenty-two thousand"}, {3, "three"}, {0, nullptr}};
constexpr const char* indexed_names[] = {nullptr, "ab", "abcdef", "abc"};

TEST(text_builder, buffers_are_sized_from_the_longest_name)
{
    struct row {
        const char* what;
        size_t got;
        size_t expected;
    };
    // Computed by the compiler: a table's longer name must grow the buffer.
    static_assert(longest_name(sizing_names) == 19);
    const row rows[] = {
        {"value_name table", longest_name(sizing_names), 19},
        {"array of names with a null", longest_name(indexed_names), 6},
        {"a name longer than the default", longest_value_text(sizing_names, "#%u"), 19},
        {"a default longer than the names", longest_value_text(sizing_names, "unknown item type %u"), 18 + 11},
        {"widths and a percent sign", formatted_most("%08x%%-%d"), 11 + 1 + 1 + 11},
    };
    for (const row& r : rows)
        EXPECT_EQ(r.got, r.expected) << r.what;
}

TEST(text_builder, appends_that_fit_exactly_pass)
{
    char text[10];
    text_builder t(text);
    t.decimal(uint32_t{4294967295});
    EXPECT_EQ(std::string(text, t.at), "4294967295");
    t = text_builder(text);
    t.decimal(uint16_t{7}).literal(", ").hex(uint16_t{0xab}, 4);
    EXPECT_EQ(std::string(text, t.at), "7, 00ab");
}

// Assertions are off where NDEBUG is defined (Release): the sanitizer build
// and Debug builds run this.
#ifndef NDEBUG
TEST(text_builder, an_append_that_may_pass_the_end_asserts)
{
    struct row {
        const char* what;
        std::function<void(text_builder&)> append;
    };
    // Each is checked against the most it can write, whatever the value.
    const row rows[] = {
        {"a literal one byte too long", [](text_builder& t) { t.literal("123456789"); }},
        {"a character after a full buffer", [](text_builder& t) { t.literal("12345678").character('9'); }},
        {"a 32-bit decimal of a small value", [](text_builder& t) { t.character('x').decimal(uint32_t{1}); }},
        {"eight hex digits after one byte", [](text_builder& t) { t.character('x').hex(uint32_t{1}, 8); }},
        {"a string past the end", [](text_builder& t) { t.literal("1234").string("56789"); }},
    };
    for (const row& r : rows) {
        EXPECT_DEATH(
            {
                char text[8];
                text_builder t(text);
                r.append(t);
            },
            "buffer's end")
            << r.what;
    }
}
#endif

} // namespace
