#include <gtest/gtest.h>

#include "dissect/core/fields.h"
#include "tests/support/dissect_runner.h"

namespace
{

struct fetch : testing::Test {
    uint8_t data[16] = {0x01, 0x02, 0x00, 0x00, 0xff, 0x80, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    dissect_context ctx{};
    void SetUp() override
    {
        ctx.packet_start = data;
        ctx.snapshot_end = data + sizeof data;
    }
    template <typename F> bool unwinds(F f) { return !run_armed(&ctx, f); }
};

} // namespace

TEST_F(fetch, byte_orders_and_widths)
{
    EXPECT_EQ(fetch_be_u16(&ctx, data), 258);
    EXPECT_EQ(fetch_le_u16(&ctx, data), 513);
    EXPECT_EQ(fetch_le_u24(&ctx, data + 8), 0x030201u);
    EXPECT_EQ(fetch_be_u24(&ctx, data + 8), 0x010203u);
    EXPECT_EQ(fetch_be_u32(&ctx, data + 8), 0x01020304u);
    EXPECT_EQ(fetch_le_u32(&ctx, data + 8), 0x04030201u);
    EXPECT_EQ(fetch_be_u48(&ctx, data + 8), 0x010203040506u);
    EXPECT_EQ(fetch_le_u40(&ctx, data + 8), 0x0504030201u);
    EXPECT_EQ(fetch_le_u48(&ctx, data + 8), 0x060504030201u);
    EXPECT_EQ(fetch_be_u64(&ctx, data + 8), 0x0102030405060708u);
    EXPECT_EQ(fetch_le_u64(&ctx, data + 8), 0x0807060504030201u);
    EXPECT_EQ(load_be_u64(data + 8), 0x0102030405060708u);
    uint32_t host;
    memcpy(&host, data + 8, 4);
    EXPECT_EQ(fetch_host_u32(&ctx, data + 8), host);
}

TEST_F(fetch, signed_twins)
{
    EXPECT_EQ(fetch_s8(&ctx, data + 4), -1);
    EXPECT_EQ(fetch_u8(&ctx, data + 4), 255);
    EXPECT_EQ(fetch_le_s16(&ctx, data + 4), static_cast<int16_t>(0x80ff));
    EXPECT_EQ(fetch_be_s16(&ctx, data + 4), -128);
    EXPECT_EQ(fetch_le_s24(&ctx, data + 4), 0x0080ff);
    EXPECT_EQ(fetch_be_s24(&ctx, data + 3), 0x00ff80);
    EXPECT_EQ(fetch_le_s32(&ctx, data + 2), static_cast<int32_t>(0x80ff0000u));
    EXPECT_EQ(fetch_le_s64(&ctx, data + 8), 0x0807060504030201);
}

TEST_F(fetch, bounds)
{
    ctx.snapshot_end = data + 2;
    EXPECT_EQ(fetch_be_u16(&ctx, data), 258);
    EXPECT_TRUE(unwinds([&] { fetch_be_u32(&ctx, data); }));
    EXPECT_EQ(fetch_u8(&ctx, data + 1), 2);
    EXPECT_TRUE(unwinds([&] { fetch_u8(&ctx, data + 2); }));
    uint8_t out[2] = {};
    EXPECT_FALSE(unwinds([&] { fetch_copy(&ctx, out, data + 2, 0); }));
    EXPECT_TRUE(unwinds([&] { fetch_copy(&ctx, out, data + 2, 1); }));
    // Positions before the packet are not captured either.
    ctx.packet_start = data + 1;
    EXPECT_TRUE(unwinds([&] { fetch_u8(&ctx, data); }));
    EXPECT_FALSE(field_available(&ctx, data, 1));
    EXPECT_EQ(bytes_available_after(&ctx, data), 0u);
    EXPECT_EQ(bytes_available_after(&ctx, data + 1), 1u);
    EXPECT_EQ(bytes_available_after(&ctx, data + 2), 0u);
    // A huge length never wraps around to look available.
    EXPECT_FALSE(field_available(&ctx, data + 1, SIZE_MAX));
    ctx.snapshot_end = nullptr;
    EXPECT_FALSE(field_available(&ctx, data, 0));
}
