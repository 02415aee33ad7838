// Runs an application printer that takes (context, payload, length) on the
// bytes of one table row.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/dissect_runner.h"

namespace app_test
{

using entry = void (*)(dissect_context*, const uint8_t*, uint32_t);

struct payload_case {
    const char* what;
    frames::bytes payload;
    std::string expected;
    dissect_test::options opts = {};
    std::optional<size_t> captured; // else the whole payload
    std::optional<uint32_t> length; // else the payload size
};

inline void run(entry print, const std::vector<payload_case>& cases)
{
    for (const payload_case& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r(c.opts);
        frames::bytes data = c.payload;
        if (c.captured)
            data.resize(*c.captured);
        uint32_t length = c.length ? *c.length : static_cast<uint32_t>(c.payload.size());
        EXPECT_EQ(r.call(data, [&](dissect_context* ctx, const uint8_t* p) { print(ctx, p, length); }), c.expected);
    }
}

using frames::be16;
using frames::be32;

inline dissect_test::options verbosity(int v)
{
    dissect_test::options o;
    o.verbose = v;
    return o;
}

} // namespace app_test
