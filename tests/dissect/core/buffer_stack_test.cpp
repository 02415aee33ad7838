#include <gtest/gtest.h>

#include <cstdlib>

#include "dissect/core/fields.h"
#include "tests/support/dissect_runner.h"

namespace
{

struct bounded : testing::Test {
    uint8_t data[100] = {};
    dissect_context ctx{};
    void SetUp() override
    {
        ctx.packet_start = data;
        ctx.snapshot_end = data + 60;
    }
    void TearDown() override { buffer_stack_pop_all(&ctx); }
};

} // namespace

TEST_F(bounded, a_pushed_buffer_is_dissected_then_freed)
{
    auto* copy = static_cast<uint8_t*>(calloc(8, 1));
    ASSERT_TRUE(buffer_stack_push_buffer(&ctx, copy, copy, 8));
    EXPECT_EQ(ctx.packet_start, copy);
    EXPECT_EQ(ctx.snapshot_end, copy + 8);
    buffer_stack_pop(&ctx); // frees the copy once; the sanitizer run checks it
    EXPECT_EQ(ctx.packet_start, data);
    EXPECT_EQ(ctx.snapshot_end, data + 60);
}

TEST_F(bounded, pop_all_releases_every_entry_and_buffer)
{
    buffer_stack_push_buffer(&ctx, nullptr, data, 30);
    buffer_stack_push_buffer(&ctx, static_cast<uint8_t*>(calloc(4, 1)), data, 4);
    buffer_stack_push_buffer(&ctx, static_cast<uint8_t*>(calloc(4, 1)), data, 2);
    buffer_stack_pop_all(&ctx);
    EXPECT_EQ(ctx.buffer_stack, nullptr);
    EXPECT_EQ(ctx.packet_start, data);
    EXPECT_EQ(ctx.snapshot_end, data + 60);
}

TEST(packet_pool, blocks_are_usable_and_all_freed)
{
    dissect_context ctx{};
    for (int i = 0; i < 3; ++i) {
        auto* block = static_cast<char*>(packet_pool_alloc(&ctx, 16));
        ASSERT_NE(block, nullptr);
        memset(block, 'x', 16);
    }
    EXPECT_NE(ctx.packet_pool, nullptr);
    packet_pool_free_all(&ctx);
    EXPECT_EQ(ctx.packet_pool, nullptr);
}

// A truncation lands at the jump point armed last; the one outside it is in
// force again once it returns.
TEST_F(bounded, jump_points_nest)
{
    bool inner_completed = true;
    bool after_inner = false;
    const bool outer_completed = run_armed(&ctx, [&] {
        inner_completed = run_armed(&ctx, [&] { fetch_u8(&ctx, data + 60); });
        after_inner = true;
        fetch_u8(&ctx, data + 60);
    });
    EXPECT_FALSE(inner_completed);
    EXPECT_TRUE(after_inner);
    EXPECT_FALSE(outer_completed);
    EXPECT_EQ(ctx.truncation_jump, nullptr);
    EXPECT_TRUE(run_armed(&ctx, [&] { fetch_u8(&ctx, data + 59); }));
}

TEST(truncation_death, unwinding_with_no_jump_point_armed_stops_the_program)
{
    uint8_t byte = 0;
    dissect_context ctx{};
    ctx.packet_start = &byte;
    ctx.snapshot_end = &byte;
    EXPECT_DEATH(fetch_u8(&ctx, &byte), "no jump point armed");
}
