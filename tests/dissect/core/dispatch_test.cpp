#include <gtest/gtest.h>

#include "tests/support/dissect_runner.h"

using dissect_test::packet;
using dissect_test::runner;

TEST(dispatch, placeholder_smoke)
{
    runner r;
    EXPECT_EQ(r.dissect(packet{frames::from_hex("00"), 147}), "UNSUPPORTED\n\t0x0000:  00                                       .\n");
}
