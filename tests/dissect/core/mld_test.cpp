#include <gtest/gtest.h>

#include "dissect/core/icmp6_internal.h"
#include "dissect/core/span.h"
#include "tests/dissect/core/icmp6_support.h"

using dissect_test::options;
using dissect_test::runner;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::ipv6_address;

namespace
{

using mld_printer = void (*)(dissect_context*, pdu_span);

// The printer over the message's first `length` bytes (its size when negative).
std::string mld_text(runner& r, const bytes& message, int length, mld_printer printer)
{
    return icmp6_test::icmp6_body_text(r, message, length,
                                       [printer](dissect_context* ctx, const uint8_t* p, uint32_t n) {
                                           printer(ctx, {p, n});
                                       });
}

struct mld_case {
    const char* what;
    bytes message;
    std::string expected;
    options opts = {};
    int length = -1; // -1: the message's size
};

void run_mld_cases(mld_printer printer, const std::vector<mld_case>& cases)
{
    for (const mld_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r(c.opts);
        EXPECT_EQ(mld_text(r, c.message, c.length, printer), c.expected);
    }
}

// A version-2 query: the code, flags byte, interval code and sources.
bytes query(uint16_t code, uint8_t flags, uint8_t interval, uint16_t count, const std::vector<std::string>& sources)
{
    bytes message = concat({from_hex("8200 0000"),
                            {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)},
                            from_hex("0000"),
                            ipv6_address("ff02::1:ff00:1"),
                            {flags, interval, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)}});
    for (const std::string& s : sources)
        message = concat({message, ipv6_address(s)});
    return message;
}

// A group record; `auxiliary` is whole 32-bit words unless a case says otherwise.
bytes record(uint8_t type, const std::string& group, const std::vector<std::string>& sources,
             const bytes& auxiliary = {}, uint8_t auxiliary_words = 0)
{
    if (auxiliary_words == 0)
        auxiliary_words = static_cast<uint8_t>(auxiliary.size() / 4);
    bytes r = concat({{type, auxiliary_words, 0, static_cast<uint8_t>(sources.size())}, ipv6_address(group)});
    for (const std::string& s : sources)
        r = concat({r, ipv6_address(s)});
    return concat({r, auxiliary});
}

bytes report(uint16_t count, const std::vector<bytes>& records)
{
    bytes message =
        concat({from_hex("8f00 0000 0000"), {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)}});
    for (const bytes& r : records)
        message = concat({message, r});
    return message;
}

const std::vector<std::string> two_sources = {"2001:db8::1", "2001:db8::2"};

} // namespace

TEST(mld, version_2_query)
{
    run_mld_cases(mld_query_v2_print,
                  {
                      {"plain", query(0x8001, 0x0a, 0x81, 2, two_sources), " [gaddr ff02::1:ff00:1, 2 source(s)]"},
                      {"-v decodes the codes",
                       query(0x8001, 0x0a, 0x81, 2, two_sources),
                       " [max resp delay=32776] [gaddr ff02::1:ff00:1 sflag robustness=2 qqi=136, 2 source(s)]",
                       {.verbose = 1}},
                      {"-vv lists the sources",
                       query(1000, 0, 125, 2, two_sources),
                       " [max resp delay=1000] [gaddr ff02::1:ff00:1 qqi=125 { 2001:db8::1 2001:db8::2 }]",
                       {.verbose = 2}},
                      {"largest codes",
                       query(0xffff, 0, 0xff, 0, {}),
                       " [max resp delay=8387584] [gaddr ff02::1:ff00:1 qqi=31744]",
                       {.verbose = 1}},
                      {"more sources than fit", query(0, 0, 0, 3, two_sources),
                       " [gaddr ff02::1:ff00:1 [invalid number of sources]]"},
                      {"too short", query(0, 0, 0, 0, {}), " [invalid len 27]", {}, 27},
                  });
}

TEST(mld, version_2_report)
{
    bytes records = report(2, {record(4, "ff05::1", {}), record(1, "ff05::2", {"2001:db8::1"})});
    run_mld_cases(mld_report_v2_print,
                  {
                      {"count only without -v", records, ", 2 group record(s)"},
                      {"records at -v",
                       records,
                       ", 2 group record(s) [gaddr ff05::1 to_ex, 0 source(s)] [gaddr ff05::2 is_in, 1 source(s)]",
                       {.verbose = 1}},
                      {"sources at -vv",
                       records,
                       ", 2 group record(s) [gaddr ff05::1 to_ex { }] [gaddr ff05::2 is_in { 2001:db8::1 }]",
                       {.verbose = 2}},
                      {"unknown record type",
                       report(1, {record(9, "ff05::1", {})}),
                       ", 1 group record(s) [gaddr ff05::1  [v2-report-#9], 0 source(s)]",
                       {.verbose = 1}},
                      {"more records than the message holds",
                       report(2, {record(5, "ff05::1", {})}),
                       ", 2 group record(s) [gaddr ff05::1 allow, 0 source(s)] [invalid number of groups]",
                       {.verbose = 1}},
                      {"more sources than the message holds",
                       report(1, {record(6, "ff05::1", two_sources)}),
                       ", 1 group record(s) [gaddr ff05::1 block [invalid number of sources 2]",
                       {.verbose = 1},
                       59},
                      {"too short", report(0, {}), " [invalid len 6]", {}, 6},
                      // Read as a record, the auxiliary word would make the next group 100:0:ff05::.
                      {"auxiliary data is stepped over",
                       report(2, {record(4, "ff05::1", {}, from_hex("0100 0000")), record(1, "ff05::2", {})}),
                       ", 2 group record(s) [gaddr ff05::1 to_ex { }] [gaddr ff05::2 is_in { }]",
                       {.verbose = 2}},
                      {"auxiliary data past the message",
                       report(1, {record(4, "ff05::1", {}, from_hex("0100 0000"), 2)}),
                       ", 1 group record(s) [gaddr ff05::1 to_ex (invalid)",
                       {.verbose = 2}},
                  });
}

TEST(mld, version_1)
{
    const bytes message = concat({from_hex("8300 0000 03e8 0000"), ipv6_address("ff02::1:ff00:1")});
    const bytes short_message(message.begin(), message.end() - 1);
    run_mld_cases(mld_v1_print, {
                                    {"whole", message, "max resp delay: 1000 addr: ff02::1:ff00:1"},
                                    {"shorter than its fields", short_message, ""},
                                    // The capture ending inside the fields is shown.
                                    {"cut by the capture", short_message, " [|icmp6]", {}, 24},
                                });
}

TEST(mld, cut_by_the_capture)
{
    bytes listed = query(0, 0, 0, 2, two_sources);
    bytes records = report(1, {record(1, "ff05::2", {"2001:db8::1"})});
    struct cut_case {
        const char* what;
        mld_printer printer;
        bytes message;
        size_t captured;
        std::string expected;
    };
    const std::vector<cut_case> cases = {
        {"query sources", mld_query_v2_print, listed, 50,
         " [max resp delay=0] [gaddr ff02::1:ff00:1 qqi=0 { 2001:db8::1 [|icmp6]"},
        {"query group", mld_query_v2_print, listed, 20, " [max resp delay=0] [|icmp6]"},
        {"query interval", mld_query_v2_print, listed, 25, " [max resp delay=0] [gaddr ff02::1:ff00:1 [|icmp6]"},
        {"record header", mld_report_v2_print, records, 10, ", 1 group record(s) [|icmp6]"},
        {"report sources", mld_report_v2_print, records, 40, ", 1 group record(s) [gaddr ff05::2 is_in { [|icmp6]"},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r({.verbose = 2});
        bytes captured(c.message.begin(), c.message.begin() + static_cast<std::ptrdiff_t>(c.captured));
        EXPECT_EQ(mld_text(r, captured, static_cast<int>(c.message.size()), c.printer), c.expected);
    }
}
