#include <gtest/gtest.h>

#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "tests/support/dissect_runner.h"

using dissect_test::runner;
using frames::bytes;

TEST(print_helpers, escaped_characters)
{
    runner r;
    for (int c : std::initializer_list<int>{'a', 0x01, 0x7f, 0x9f, 0xc1, 0x20})
        print_escaped_char(&r.context(), c);
    EXPECT_EQ(r.take_output(), "a^A^?M-^_M-A ");
    print_escaped_cstring(&r.context(), "x\ty");
    EXPECT_EQ(r.take_output(), "x^Iy");
}

TEST(print_helpers, packet_text)
{
    runner r;
    const bytes ab0 = {'a', 'b', 0, 'c'};
    uint32_t consumed = 0;
    EXPECT_EQ(r.call(ab0, [&](dissect_context* ctx,
                              const uint8_t* p) { consumed = print_packet_cstring(ctx, p, 5, nullptr); }),
              "ab");
    EXPECT_EQ(consumed, 3u);
    EXPECT_EQ(r.call(ab0, [&](dissect_context* ctx,
                              const uint8_t* p) { consumed = print_packet_cstring(ctx, p, 2, nullptr); }),
              "ab");
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(
        r.call(ab0, [&](dissect_context* ctx, const uint8_t* p) { consumed = print_packet_cstring(ctx, p, 4, p + 1); }),
        "a");
    EXPECT_EQ(consumed, 0u);

    int stopped = -1;
    EXPECT_EQ(
        r.call(frames::text("hello"),
               [&](dissect_context* ctx, const uint8_t* p) { stopped = print_packet_text_until(ctx, p, 5, p + 3); }),
        "hel");
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(
        r.call(frames::text("hello"),
               [&](dissect_context* ctx, const uint8_t* p) { stopped = print_packet_text_until(ctx, p, 2, nullptr); }),
        "he");
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(r.call(ab0, [](dissect_context* ctx, const uint8_t* p) { print_packet_padded_text(ctx, p, 4); }), "ab");
    // Exactly n bytes, NUL included, and a cut field unwinds.
    EXPECT_EQ(r.call(ab0, [](dissect_context* ctx, const uint8_t* p) { print_packet_text(ctx, p, 4); }), "ab^@c");
    EXPECT_EQ(r.call(ab0,
                     [](dissect_context* ctx, const uint8_t* p) {
                         ctx->protocol_name = "txt";
                         print_packet_text(ctx, p, 6);
                     }),
              "ab^@c [|txt]");
}

TEST(print_helpers, markers_and_names)
{
    runner r;
    r.context().protocol_name = "unsupported-x1";
    print_protocol_name_upper(&r.context());
    print_protocol_name(&r.context());
    print_invalid_marker(&r.context());
    print_truncation_marker(&r.context());
    EXPECT_EQ(r.take_output(), "UNSUPPORTED-X1unsupported-x1 (invalid) [|unsupported-x1]");
}

TEST(print_helpers, unknown_data_is_clamped_and_never_unwinds)
{
    runner r;
    const bytes three = {1, 2, 3};
    int result = -1;
    EXPECT_EQ(r.call(three,
                     [&](dissect_context* ctx, const uint8_t* p) { result = print_unknown_data(ctx, p, "\n\t", 100); }),
              "\n\t0x0000:  0102 03");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(r.call(three, [&](dissect_context* ctx,
                                const uint8_t* p) { result = print_unknown_data(ctx, p + 3, "\n\t", 5); }),
              "");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(r.call(three, [&](dissect_context* ctx,
                                const uint8_t* p) { result = print_unknown_data(ctx, p + 4, "\n\t", 5); }),
              "\n\tDissector error: print_unknown_data called with pointer past end of packet");
    EXPECT_EQ(result, 0);
}
