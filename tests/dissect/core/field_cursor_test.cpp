#include <gtest/gtest.h>

#include "dissect/core/field_cursor.h"
#include "tests/support/dissect_runner.h"

using dissect_test::runner;
using frames::bytes;

namespace
{

const bytes area = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c,
                    0xf0, 0xff, 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x80};

} // namespace

TEST(field_cursor, reads_align_from_the_area_start)
{
    runner r;
    r.call(area, [](dissect_context* ctx, const uint8_t* p) {
        field_cursor c;
        field_cursor_init(&c, p, 24);
        EXPECT_TRUE(field_cursor_advance(&c, 5));
        uint32_t u32 = 0;
        EXPECT_TRUE(field_cursor_read_u32(ctx, &c, &u32));
        EXPECT_EQ(u32, 0x0c0b0a09u);
        EXPECT_EQ(c.rest.p, p + 12);

        uint8_t u8 = 0;
        EXPECT_TRUE(field_cursor_read_u8(ctx, &c, &u8));
        EXPECT_EQ(u8, 0xf0);
        int16_t s16 = 0;
        EXPECT_TRUE(field_cursor_read_s16(ctx, &c, &s16));
        EXPECT_EQ(s16, -2);
        EXPECT_EQ(c.rest.p, p + 16);
        int64_t s64 = 0;
        EXPECT_TRUE(field_cursor_read_s64(ctx, &c, &s64));
        EXPECT_EQ(s64, static_cast<int64_t>(0x80ffffffffffffffu));
        EXPECT_FALSE(field_cursor_read_u8(ctx, &c, &u8)) << "at start + length";

        // Alignment counts from the area's start, not from the address.
        EXPECT_EQ(field_cursor_align(p + 1, p + 2, 4), p + 5);
        EXPECT_EQ(field_cursor_align(p + 1, p + 5, 4), p + 5);
    });
}

TEST(field_cursor, declared_length_refuses_and_capture_unwinds)
{
    runner r;
    r.call(area, [](dissect_context* ctx, const uint8_t* p) {
        field_cursor c;
        field_cursor_init(&c, p, 10);
        EXPECT_TRUE(field_cursor_advance(&c, 6));
        uint32_t u32 = 0;
        EXPECT_FALSE(field_cursor_read_u32(ctx, &c, &u32));
        EXPECT_EQ(c.rest.p, p + 6) << "a refused read leaves the cursor";
        EXPECT_EQ(field_cursor_align_check(&c, 4), nullptr);
        EXPECT_EQ(field_cursor_align_check(&c, 2), p + 6);
        EXPECT_FALSE(field_cursor_advance(&c, 5));
        EXPECT_TRUE(field_cursor_advance(&c, 4));
        EXPECT_EQ(c.rest.p, p + 10);
    });

    // Declared, but beyond the captured bytes: the packet ends.
    std::string out = r.call(bytes(area.begin(), area.begin() + 10), [](dissect_context* ctx, const uint8_t* p) {
        ctx->protocol_name = "radiotap";
        field_cursor c;
        field_cursor_init(&c, p, 24);
        uint64_t u64 = 0;
        EXPECT_TRUE(field_cursor_read_u64(ctx, &c, &u64));
        EXPECT_EQ(u64, 0x0807060504030201u);
        (void)field_cursor_read_u64(ctx, &c, &u64); // unwinds
        ADD_FAILURE() << "the read past the capture returned";
    });
    EXPECT_EQ(out, " [|radiotap]");
}
