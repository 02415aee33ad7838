#include <gtest/gtest.h>

#include <optional>

#include "dissect/core/context.h"
#include "dissect/lower/arista.h"
#include "tests/dissect/lower/pseudo_header_test.h"
#include "tests/support/dissect_runner.h"
#include "tests/support/frames.h"

using dissect_test::options;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using pseudo_header_test::inner_ipv4;

TEST(arista, header_fields_and_result)
{
    struct row {
        const char* what;
        const char* header;
        const char* expected;
        int result;
    };
    const row rows[] = {
        {"64-bit, nanoseconds carry into the seconds", "0001 01 10 00000000 59682f00",
         "SubType Timestamp (0x0001), Timescale UTC (1), Format 64-bit (1), HwInfo R/R2 (0), "
         "Timestamp 1970-01-01 00:00:01.500000000: ",
         12},
        {"64-bit TAI on R3", "0001 00 11 5f5e1000 00000007",
         "SubType Timestamp (0x0001), Timescale TAI (0), Format 64-bit (1), HwInfo R3 (1), "
         "Timestamp 2020-09-13 12:26:40.000000007: ",
         12},
        {"48-bit", "0001 07 2f 0001 3b9aca05",
         "SubType Timestamp (0x0001), Timescale Unknown (7), Format 48-bit (2), HwInfo Unknown (15), "
         "Timestamp 2.000000005: ",
         10},
        {"unknown subtype", "0002 00 10", "SubType Unknown (0x0002), ", -1},
        {"unknown format", "0001 01 31",
         "SubType Timestamp (0x0001), Timescale UTC (1), Format Unknown (3), "
         "HwInfo R3 (1), Timestamp ",
         -1},
        {"a header that ends inside the time stamp", "0001 01 10 0000",
         "SubType Timestamp (0x0001), Timescale UTC (1), Format 64-bit (1), "
         "HwInfo R/R2 (0), Timestamp  (invalid)",
         0},
    };
    for (const row& r : rows) {
        const bytes data = from_hex(r.header);
        dissect_test::runner run;
        int result = 0;
        const std::string text = run.call(data, [&](dissect_context* ctx, const uint8_t* p) {
            result = arista_print(ctx, {p, static_cast<uint32_t>(data.size())});
        });
        EXPECT_EQ(text, r.expected) << r.what;
        EXPECT_EQ(result, r.result) << r.what;
    }
}

TEST(arista, in_an_ethernet_frame)
{
    const bytes ip = inner_ipv4();
    const std::string ip_text = pseudo_header_test::ip_text(ip);
    const bytes good = frames::ethernet({.type = 0xd28b}, concat({from_hex("0001 01 10 00000000 00000000 0800"), ip}));
    const bytes unknown = frames::ethernet({.type = 0xd28b}, from_hex("0002 0000"));
    const std::string length = std::to_string(good.size());
    run_cases({
        {"the inner ethertype follows the header",
         {good, 1},
         {},
         "ethertype Arista Vendor Specific Protocol (0xd28b), length " + length +
             ": SubType Timestamp (0x0001), Timescale UTC (1), Format 64-bit (1), HwInfo R/R2 (0), "
             "Timestamp 1970-01-01 00:00:00.000000000: " +
             ip_text + "\n"},
        {"time stamp cut by the capture",
         {good, 1, 14 + 6},
         {},
         "ethertype Arista Vendor Specific Protocol (0xd28b), length " + length +
             ": SubType Timestamp (0x0001), Timescale UTC (1), Format 64-bit (1), HwInfo R/R2 (0), "
             "Timestamp  [|arista]\n"},
        {"an unknown subtype leaves the payload unknown",
         {unknown, 1},
         {.quiet = 1},
         "Arista Vendor Specific Protocol, length 18: SubType Unknown (0x0002), 02:00:00:00:00:01 > "
         "02:00:00:00:00:02, Arista Vendor Specific Protocol, length 18: \n"},
    });
}
