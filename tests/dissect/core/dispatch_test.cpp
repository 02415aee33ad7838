#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dissect/core/dispatch.h"
#include "dissect/core/ether.h"
#include "dissect/core/span.h"
#include "dissect/lower/chdlc.h"
#include "dissect/lower/pktap.h"
#include "tests/support/dissect_runner.h"

using dissect_test::dissect_case;
using dissect_test::options;
using dissect_test::packet;
using dissect_test::run_cases;
using dissect_test::runner;
using frames::bytes;

namespace
{

uint32_t silent_print(dissect_context*, pdu_span)
{
    return 0;
}

uint32_t mark_print(dissect_context* ctx, pdu_span)
{
    ctx->print(ctx, "ok");
    return 0;
}

// Consumes a 14-byte link header and prints nothing.
uint32_t header14_print(dissect_context*, pdu_span)
{
    return 14;
}

// Reads a 4-byte field at offset 20 after naming itself.
uint32_t cut_field_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "ip";
    ctx->print(ctx, "IP");
    fetch_be_u32(ctx, frame.p + 20);
    ctx->print(ctx, " unreachable");
    return 14;
}

bytes counting(size_t n, uint8_t first = 0)
{
    bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(first + i);
    return b;
}

} // namespace

TEST(dispatch, invalid_headers)
{
    run_cases({
        {"both lengths zero", {bytes{}, 1, 0u, 0u}, {}, "[Invalid header: caplen==0, len==0]\n"},
        {"caplen zero only", {bytes{}, 1, 0u, 60u}, {}, "[Invalid header: caplen==0]\n"},
        {"len zero only", {counting(4), 1, 4u, 0u}, {}, "[Invalid header: len==0]\n"},
        {"len below caplen and caplen too big",
         {counting(4), 1, 300000u, 200000u},
         {},
         "[Invalid header: len(200000) < caplen(300000), caplen(300000) > 262144]\n"},
        {"len too big", {counting(4), 1, 4u, 300000u}, {}, "[Invalid header: len(300000) > 262144]\n"},
        {"numbered",
         {counting(4), 1, 0u, 0u, 0, 0, 7},
         {.print_packet_number = 1},
         "    7  [Invalid header: caplen==0, len==0]\n"},
    });
}

TEST(dispatch, limit_is_inclusive_and_number_comes_first)
{
    runner r({.print_packet_number = 1});
    packet p{counting(262144), 1};
    p.printer = mark_print;
    p.number = 7;
    EXPECT_EQ(r.dissect(p), "    7  ok\n");
}

TEST(dispatch, timestamp_modes)
{
    struct stamp {
        int64_t seconds, fraction;
        const char* expected;
    };
    struct mode_case {
        const char* what;
        options opts;
        std::vector<stamp> stamps;
    };
    const std::vector<mode_case> cases = {
        {"clock", {.timestamp_mode = 0}, {{0, 5, "00:00:00.000005 \n"}, {3723, 0, "01:02:03.000000 \n"}}},
        {"none", {.timestamp_mode = 1}, {{3723, 0, "\n"}}},
        {"seconds, nanoseconds",
         {.timestamp_mode = 2, .timestamp_precision = 1},
         {{86400, 123456789, "86400.123456789 \n"}}},
        {"delta to previous",
         {.timestamp_mode = 3},
         {{10, 0, " 00:00:00.000000 \n"},
          {10, 500000, " 00:00:00.500000 \n"},
          {10, 250000, "-00:00:00.250000 \n"},
          {3733, 750000, " 01:02:03.500000 \n"}}},
        {"date and time", {.timestamp_mode = 4}, {{86400 + 3723, 42, "1970-01-02 01:02:03.000042 \n"}}},
        {"delta to first",
         {.timestamp_mode = 5},
         {{10, 0, " 00:00:00.000000 \n"}, {10, 500000, " 00:00:00.500000 \n"}, {11, 0, " 00:00:01.000000 \n"}}},
        {"delta in nanoseconds",
         {.timestamp_mode = 3, .timestamp_precision = 1},
         {{5, 900000000, " 00:00:00.000000000 \n"}, {6, 100000000, " 00:00:00.200000000 \n"}}},
        {"before 1970", {.timestamp_mode = 0}, {{-1, 0, "[timestamp < 1970-01-01 00:00:00 UTC] \n"}}},
        {"seconds before 1970", {.timestamp_mode = 2}, {{-5, 0, "[timestamp < 1970-01-01 00:00:00 UTC] \n"}}},
        {"unknown precision", {.timestamp_mode = 0, .timestamp_precision = 2}, {{0, 0, "00:00:00.{unknown} \n"}}},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r(c.opts);
        for (const stamp& s : c.stamps) {
            packet p{counting(4)};
            p.printer = silent_print;
            p.seconds = s.seconds;
            p.subseconds = s.fraction;
            EXPECT_EQ(r.dissect(p), s.expected);
        }
    }
}

TEST(dispatch, zero_stamp_leaves_the_reference_unset)
{
    runner r({.timestamp_mode = 5});
    packet p{counting(4)};
    p.printer = silent_print;
    EXPECT_EQ(r.dissect(p), " 00:00:00.000000 \n");
    p.seconds = 100;
    EXPECT_EQ(r.dissect(p), " 00:00:00.000000 \n");
    p.seconds = 101;
    EXPECT_EQ(r.dissect(p), " 00:00:01.000000 \n");
}

TEST(dispatch, dumps)
{
    // 14 bytes of link header, then "abcdef".
    bytes frame = frames::concat({counting(14), frames::text("abcdef")});
    packet p{frame};
    p.printer = header14_print;
    const std::string after_header_hex = "\n\t0x0000:  6162 6364 6566";
    const std::string after_header_ascii = "\n\t0x0000:  6162 6364 6566                           abcdef";
    run_cases({
        {"-x once skips the link header", p, {.hex_dump = 1}, after_header_hex + "\n"},
        {"-x twice dumps the whole packet",
         p,
         {.hex_dump = 2},
         "\n\t0x0000:  0001 0203 0405 0607 0809 0a0b 0c0d 6162\n\t0x0010:  6364 6566\n"},
        {"-X once", p, {.hex_ascii_dump = 1}, after_header_ascii + "\n"},
        {"-X wins over -x", p, {.hex_dump = 1, .hex_ascii_dump = 1}, after_header_ascii + "\n"},
        {"-A once", p, {.ascii_dump = 1}, "\nabcdef\n"},
        {"-A twice", p, {.ascii_dump = 2}, "\n.........\t\n...abcdef\n"},
    });
}

TEST(dispatch, no_dump_when_the_link_header_covers_the_packet)
{
    packet p{counting(14)};
    p.printer = header14_print;
    run_cases({{"whole packet is header", p, {.hex_dump = 1}, "\n"}});
}

TEST(dispatch, unsupported_link_type)
{
    packet p{frames::text("0123456789abcdefXY"), 147};
    run_cases({
        {"plain",
         p,
         {},
         "UNSUPPORTED\n\t0x0000:  3031 3233 3435 3637 3839 6162 6364 6566  0123456789abcdef"
         "\n\t0x0010:  5859                                     XY\n"},
        {"with -x once the dump repeats the packet",
         packet{frames::text("AB"), 147},
         {.hex_dump = 1},
         "UNSUPPORTED\n\t0x0000:  4142                                     AB\n\t0x0000:  4142\n"},
    });
}

TEST(dispatch, link_printer_lookup)
{
    EXPECT_EQ(lookup_link_printer(1), ether_link_print);
    EXPECT_EQ(lookup_link_printer(149), pktap_link_print);
    EXPECT_EQ(lookup_link_printer(112), chdlc_link_print);
    EXPECT_EQ(lookup_link_printer(147), nullptr);
    EXPECT_FALSE(has_link_printer(147));
    EXPECT_TRUE(has_link_printer(276));
    EXPECT_EQ(get_link_printer(147), unsupported_link_print);
    for (size_t row = 0; row < link_printer_table.size(); ++row)
        for (size_t other = row + 1; other < link_printer_table.size(); ++other)
            EXPECT_NE(link_printer_table[row].link_type, link_printer_table[other].link_type);
    EXPECT_EQ(link_printer_table.size(), 69u);
}

TEST(dispatch, truncation_prints_the_marker_then_the_dump)
{
    // The frame was longer on the wire than what was captured of it.
    packet p{counting(22)};
    p.original_length = 60;
    p.printer = cut_field_print;
    packet whole{counting(22)};
    whole.printer = cut_field_print;
    run_cases({
        {"marker after the cut field", p, {}, "IP [|ip]\n"},
        {"a read past the frame's wire length is no cut", whole, {}, "IP (invalid)\n"},
        // An unwound packet is dumped whole: the one-count dump starts at byte 0.
        {"dump follows the marker",
         p,
         {.hex_dump = 1},
         "IP [|ip]\n\t0x0000:  0001 0203 0405 0607 0809 0a0b 0c0d 0e0f\n\t0x0010:  1011 1213 1415\n"},
    });
}

namespace
{
uint32_t nested_push_then_truncate(dissect_context* ctx, pdu_span frame)
{
    const uint8_t* bytes = frame.p;
    buffer_stack_push_buffer(ctx, nullptr, bytes, 10);
    auto* copy = static_cast<uint8_t*>(malloc(8));
    memcpy(copy, bytes, 8);
    buffer_stack_push_buffer(ctx, copy, copy, 4);
    ctx->options.verbose = 0;
    ctx->protocol_name = "inner";
    fetch_be_u64(ctx, copy);
    return 0;
}

uint32_t lowers_verbose(dissect_context* ctx, pdu_span)
{
    ctx->options.verbose = 0;
    ctx->options.quiet = 5;
    return 0;
}

void recurse(dissect_context* ctx, const uint8_t* p)
{
    print_nested(ctx, [&] {
        ctx->protocol_name = "loop";
        if (fetch_u8(ctx, p) != 0xff)
            recurse(ctx, p);
    });
}

uint32_t endless_nesting(dissect_context* ctx, pdu_span frame)
{
    recurse(ctx, frame.p);
    return 0;
}
} // namespace

TEST(dispatch, state_is_restored_after_every_packet)
{
    runner r({.verbose = 2});
    dissect_context& ctx = r.context();
    packet p{counting(30)};
    p.original_length = 60;

    p.printer = nested_push_then_truncate;
    EXPECT_EQ(r.dissect(p), " [|inner]\n");
    EXPECT_EQ(ctx.buffer_stack, nullptr);
    EXPECT_EQ(ctx.options.verbose, 2);

    p.printer = lowers_verbose;
    EXPECT_EQ(r.dissect(p), "\n");
    EXPECT_EQ(ctx.options.verbose, 2);
    EXPECT_EQ(ctx.options.quiet, 0);

    p.printer = endless_nesting;
    EXPECT_EQ(r.dissect(p), " [|loop]\n");
    EXPECT_EQ(ctx.nesting_depth, 0);
}

TEST(dispatch, nocase_comparison)
{
    EXPECT_EQ(strcmp_nocase("RaDiUs", "radius"), 0);
    EXPECT_LT(strcmp_nocase("abc", "abd"), 0);
    EXPECT_GT(strcmp_nocase("b", "A"), 0);
    EXPECT_EQ(strcmp_nocase("abc", "ab"), 'c');
    EXPECT_EQ(strncmp_nocase("ABCx", "abcy", 3), 0);
    EXPECT_EQ(strncmp_nocase("x", "y", 0), 0);
    // Bytes compare unsigned after folding.
    EXPECT_GT(strcmp_nocase("\xe9", "a"), 0);
}

TEST(dispatch, library_entry_points)
{
    char buffer[64] = "stale";
    EXPECT_EQ(dissect_init(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(mib_support_available());
    EXPECT_EQ(mib_library_version(), nullptr);
    EXPECT_EQ(mib_module_load("IF-MIB", buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "MIB module IF-MIB not loaded: no libsmi support");
}

TEST(dispatch, warnings_end_with_one_newline)
{
    dissect_context ctx{};
    set_output_callbacks(&ctx);
    ctx.program_name = "trawl";
    testing::internal::CaptureStderr();
    ctx.warning(&ctx, "x\n");
    ctx.warning(&ctx, "%s", "y\n");
    ctx.warning(&ctx, "%d", 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "trawl: WARNING: x\ntrawl: WARNING: y\n\ntrawl: WARNING: 3\n");
}

TEST(dispatch_death, errors_exit_with_their_status)
{
    dissect_context ctx{};
    set_output_callbacks(&ctx);
    ctx.program_name = "trawl";
    EXPECT_EXIT(ctx.error(&ctx, 12, "%s: calloc", "newhnamemem"), testing::ExitedWithCode(12),
                "^trawl: newhnamemem: calloc\n$");
}

TEST(dispatch_death, failed_output_exits_14)
{
    dissect_context ctx{};
    set_output_callbacks(&ctx);
    ctx.program_name = "trawl";
    auto write_to_full_device = [&ctx]() {
        if (freopen("/dev/full", "w", stdout) == nullptr)
            exit(99);
        for (int i = 0; i < 100000; ++i)
            ctx.print(&ctx, "line %d of output\n", i);
        exit(0);
    };
    EXPECT_EXIT(write_to_full_device(), testing::ExitedWithCode(14),
                "^trawl: Unable to write output: No space left on device\n$");
}

// The output callback writes exactly what printf would, and answers its
// count, whether the format takes the short way or not.
TEST(dispatch, output_printf_writes_what_printf_writes)
{
    dissect_context ctx{};
    set_output_callbacks(&ctx);
    struct row {
        const char* format;
        std::function<int(char*, size_t)> expected;
        std::function<int()> print;
    };
    const char* missing = nullptr;
    const std::string long_text(1500, 'z');
    const std::vector<row> rows = {
        {"plain text", [](char* b, size_t n) { return snprintf(b, n, "plain text"); },
         [&] { return output_printf(&ctx, "plain text"); }},
        {"", [](char* b, size_t n) { return snprintf(b, n, "%s", ""); }, [&] { return output_printf(&ctx, "%s", ""); }},
        {"%s", [](char* b, size_t n) { return snprintf(b, n, "%s", "one string"); },
         [&] { return output_printf(&ctx, "%s", "one string"); }},
        {"%s null", [](char* b, size_t n) { return snprintf(b, n, "(null)"); },
         [&] { return output_printf(&ctx, "%s", missing); }},
        {"%c", [](char* b, size_t n) { return snprintf(b, n, "%c", 'x'); },
         [&] { return output_printf(&ctx, "%c", 'x'); }},
        {"%c high", [](char* b, size_t n) { return snprintf(b, n, "%c", 0x1e9); },
         [&] { return output_printf(&ctx, "%c", 0x1e9); }},
        {"%s.%s", [](char* b, size_t n) { return snprintf(b, n, "%s.%s", "a", "b"); },
         [&] { return output_printf(&ctx, "%s.%s", "a", "b"); }},
        {"%5u%%", [](char* b, size_t n) { return snprintf(b, n, "%5u%%", 42u); },
         [&] { return output_printf(&ctx, "%5u%%", 42u); }},
        {"%cs", [](char* b, size_t n) { return snprintf(b, n, "%cs", 'y'); },
         [&] { return output_printf(&ctx, "%cs", 'y'); }},
        {"%u %d %d %d %%",
         [](char* b, size_t n) { return snprintf(b, n, "%u %d %d %d %%", 4294967295u, -17, 0, INT_MIN); },
         [&] { return output_printf(&ctx, "%u %d %d %d %%", 4294967295u, -17, 0, INT_MIN); }},
        {"%s=%04x %s", [](char* b, size_t n) { return snprintf(b, n, "%s=%04x %s/%u", "id", 0x1fu, "end", 9u); },
         [&] { return output_printf(&ctx, "%s=%04x %s/%u", "id", 0x1fu, "end", 9u); }},
        {"%s longer than a buffer", [&](char* b, size_t n) { return snprintf(b, n, "<%s>%u", long_text.c_str(), 7u); },
         [&] { return output_printf(&ctx, "<%s>%u", long_text.c_str(), 7u); }},
    };
    for (const row& r : rows) {
        char expected[2048];
        const int expected_count = r.expected(expected, sizeof expected);
        testing::internal::CaptureStdout();
        const int count = r.print();
        flush_output(&ctx);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << r.format;
        EXPECT_EQ(count, expected_count) << r.format;
    }
}

// The conversions with flags, widths and precisions that output_printf writes
// itself, against snprintf, each alone and after a plain conversion (so the
// arguments stay in step), with the buffer nearly full.
TEST(dispatch, output_printf_padded_conversions_write_what_printf_writes)
{
    dissect_context ctx{};
    set_output_callbacks(&ctx);
    const char* missing = nullptr;
    const char* abc = "abc";
    struct row {
        const char* format;
        std::function<int(char*, size_t)> expected;
        std::function<int()> print;
    };
#define SAME_AS_SNPRINTF(...)                                                                                          \
    row                                                                                                                \
    {                                                                                                                  \
#__VA_ARGS__,                                                                                                  \
            [&](char* b,                                                                                               \
                size_t n) { return snprintf(b, n, __VA_ARGS__); }, [&] { return output_printf(&ctx, __VA_ARGS__); }    \
    }
    const std::vector<row> rows = {
        SAME_AS_SNPRINTF("%x %x %x", 0u, 0xabcdefu, 0xffffffffu),
        SAME_AS_SNPRINTF("%02x:%04x:%08x", 0x7u, 0x1234u, 0xdeadbeefu),
        SAME_AS_SNPRINTF("[%02x] [%06x] [%2x]", 0x12345u, 0x1u, 0xabcu),
        SAME_AS_SNPRINTF("%.2x_%.2x_%.0x|%.0u|%.0d", 0xau, 0xfffu, 0u, 0u, 0),
        SAME_AS_SNPRINTF("%5d|%-5d|%05d|%.3d|%8.3d", -42, -42, -42, -7, 5),
        SAME_AS_SNPRINTF("%d %012d %-12d|", INT_MIN, INT_MIN, INT_MIN),
        SAME_AS_SNPRINTF("%3u|%-3u|%03u|%010u", 123456u, 7u, 7u, 4294967295u),
        SAME_AS_SNPRINTF("%-8s|%8s|%-3s|%-4s|", "ab", "ab", "abcdef", ""),
        SAME_AS_SNPRINTF("%.*s|%.*s|%.*s|%.*s|", 0, "abc", 2, "abc", 10, "abc", -1, "abc"),
        SAME_AS_SNPRINTF("%.*s|%.*s|%.2s|%-6.2s|", 6, missing, 5, missing, abc, abc),
        SAME_AS_SNPRINTF("%-10s|%s|", missing, missing),
        SAME_AS_SNPRINTF("%u %.*s %u %-3c|%3c|", 1u, 3, "abcdef", 2u, 'x', 'y'),
        SAME_AS_SNPRINTF("%*s|%-*s|%*s|%*u|%0*x|%*d|", 6, "ab", 6, "ab", -6, "ab", 0, 12u, 4, 0xau, 3, -5),
        SAME_AS_SNPRINTF("%X %02X %.2X %08X %-4X|", 0xabcdefu, 0xau, 0x1234u, 0xdeadbeefu, 0xfu),
        SAME_AS_SNPRINTF("%#x|%#x|%#06x|%#04x|%#X|%#-8x|%#.4x|%#.0x|%#10.3x|", 0x1fu, 0u, 0x1fu, 0x123u, 0xabu, 0x5u,
                         0x1fu, 0u, 0xfu),
        SAME_AS_SNPRINTF("%hu|%hd|%hx|%#hx|%hhu|%hhd|%hhX|%05hd|", static_cast<unsigned short>(65535),
                         static_cast<short>(-2), static_cast<unsigned short>(0x1234),
                         static_cast<unsigned short>(0xfedc), static_cast<unsigned char>(255),
                         static_cast<signed char>(-128), static_cast<unsigned char>(0xab), static_cast<short>(-32768)),
        SAME_AS_SNPRINTF("%#lx|%#018lx|", 0xabcdef01234ul, 0x12ul),
        SAME_AS_SNPRINTF("%lu %lu %lu %ld %ld %ld", 0ul, 4294967296ul, ULONG_MAX, LONG_MIN, -1l, LONG_MAX),
        SAME_AS_SNPRINTF("%llu|%lld|%zu|%lx|%llx|%016lx|%-20lu|%.12lu", 100000000ull, -99999999999ll,
                         size_t{12345678901}, 0xabcdef0123ul, 0x100000000ull, 0xfful, 18446744073709551615ul, 7ul),
        SAME_AS_SNPRINTF("%" PRIu64 " %" PRId64 " %" PRIx64 " %u", UINT64_MAX, INT64_MIN, uint64_t{0xfedcba9876543210},
                         3u),
        SAME_AS_SNPRINTF("%u%+d% d%#x%hu %s", 1u, 2, 3, 4u, static_cast<unsigned short>(5), "after the long way"),
        SAME_AS_SNPRINTF("%300u|%-300s|", 1u, "past the widths taken"),
    };
#undef SAME_AS_SNPRINTF
    // Once with room, once with the buffer a few bytes from full.
    for (size_t fill : {size_t{0}, output_buffer_size - 5}) {
        for (const row& r : rows) {
            char expected[2048];
            const int expected_count = r.expected(expected, sizeof expected);
            testing::internal::CaptureStdout();
            ctx.output.used = fill;
            memset(ctx.output.data, '.', fill);
            const int count = r.print();
            flush_output(&ctx);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(fill, '.') + expected) << r.format;
            EXPECT_EQ(count, expected_count) << r.format;
        }
    }
}

namespace
{
std::string recorded_text;

bool record_output(void*, const char* text, size_t length)
{
    recorded_text.append(text, length);
    return true;
}
} // namespace

// The appenders write what the matching formats write, to standard output,
// and the same when the output buffer fills in the middle of their text.
TEST(dispatch, appenders_write_what_the_formats_write)
{
    const std::string long_text(1500, 'q');
    const uint8_t escaped[] = {'a', 0x7f, 0x80, 0x0a, 0xff, 'z', 0xc1, ' ', '~', 0x00};
    std::string escaped_expected;
    for (uint8_t c : escaped) {
        if (c & 0x80) {
            escaped_expected += "M-";
            c &= 0x7f;
        }
        if (c < 0x20 || c > 0x7e) {
            escaped_expected += '^';
            c ^= 0x40;
        }
        escaped_expected += static_cast<char>(c);
    }
    struct row {
        const char* what;
        std::function<void(dissect_context*)> append;
        std::string expected;
    };
    const std::vector<row> rows = {
        {"text of every short length",
         [](dissect_context* ctx) {
             for (size_t n = 0; n <= 20; ++n)
                 print_text(ctx, "abcdefghijklmnopqrstuvwxyz", n);
         },
         [] {
             std::string s;
             for (size_t n = 0; n <= 20; ++n)
                 s += std::string("abcdefghijklmnopqrstuvwxyz", n);
             return s;
         }()},
        {"long text", [&](dissect_context* ctx) { print_string(ctx, long_text.c_str()); }, long_text},
        {"literal and char",
         [](dissect_context* ctx) {
             print_literal(ctx, ", win ");
             print_char(ctx, ']');
         },
         ", win ]"},
        {"decimals",
         [](dissect_context* ctx) {
             for (uint32_t v : {0u, 7u, 10u, 99u, 100u, 1000u, 65535u, 1234567u, 4294967295u}) {
                 print_unsigned(ctx, v);
                 print_char(ctx, ' ');
             }
         },
         "0 7 10 99 100 1000 65535 1234567 4294967295 "},
        {"hex digits",
         [](dissect_context* ctx) {
             print_hex_digits(ctx, 0xab, 4);
             print_hex_digits(ctx, 0x12345, 4);
             print_hex_digits(ctx, 0, 1);
             print_hex_digits(ctx, 0x1f, 1);
             print_hex_digits(ctx, 0xffffffff, 2);
         },
         "00ab123450"
         "1fffffffff"},
        {"escaped run", [&](dissect_context* ctx) { print_escaped_run(ctx, escaped, sizeof escaped); },
         escaped_expected},
        {"endpoints",
         [](dissect_context* ctx) {
             print_endpoints(ctx, "10.0.0.1", "80", "10.0.0.2", "1024");
             print_endpoints(ctx, "a", nullptr, "b", nullptr);
         },
         "10.0.0.1.80 > 10.0.0.2.1024: a > b: "},
        {"length field", [](dissect_context* ctx) { print_length_field(ctx, 1448); }, ", length 1448"},
        {"composed text",
         [](dissect_context* ctx) {
             char text[128];
             char* t = append_literal(text, "seq ");
             for (uint32_t v : {0u, 9u, 10u, 99u, 100u, 65535u, 4294967295u})
                 t = append_char(append_decimal(t, v), ' ');
             t = append_hex_digits(t, 0xab, 4);
             t = append_hex_digits(t, 0x12345, 2);
             t = append_hex_digits(t, 0, 1);
             t = append_string(append_char(t, ' '), "name");
             print_composed(ctx, text, t);
         },
         "seq 0 9 10 99 100 65535 4294967295 00ab123450 name"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        auto ctx = std::make_unique<dissect_context>();
        set_output_callbacks(ctx.get());
        testing::internal::CaptureStdout();
        r.append(ctx.get());
        flush_output(ctx.get());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.expected);

        set_output_sink(ctx.get(), record_output, nullptr);
        for (size_t room : {size_t{1}, size_t{5}, size_t{17}}) {
            recorded_text.clear();
            const std::string filler(output_buffer_size - room, '.');
            print_text(ctx.get(), filler.data(), filler.size());
            r.append(ctx.get());
            flush_output(ctx.get());
            EXPECT_EQ(recorded_text, filler + r.expected) << room << " bytes of room";
        }
    }
}

// Text the program wrote through stdio before (a listing, the version) comes
// out before what the buffer held; in line mode each packet leaves whole as
// it ends, without a flush.
TEST(dispatch, output_order_and_line_mode)
{
    auto ctx = std::make_unique<dissect_context>();
    set_output_callbacks(ctx.get());
    testing::internal::CaptureStdout();
    fputs("through stdio\n", stdout);
    print_literal(ctx.get(), "through the buffer\n");
    flush_output(ctx.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "through stdio\nthrough the buffer\n");

    set_output_sink(ctx.get(), record_output, nullptr);
    recorded_text.clear();
    ctx->options.timestamp_mode = 1;
    ctx->output.line_mode = 1;
    ctx->link_print = [](dissect_context* c, pdu_span) {
        print_literal(c, "IP");
        return uint32_t{0};
    };
    const uint8_t frame[4] = {};
    pcap_packet_header header{};
    header.captured_length = header.original_length = sizeof frame;
    dissect_packet(ctx.get(), &header, frame, 1);
    EXPECT_EQ(recorded_text, "IP\n");
}

// Every digit count and the values on either side of each boundary, plus a
// stride through the whole range, against the C library's text.
TEST(dispatch, decimal_appenders_match_the_library_everywhere)
{
    std::vector<uint32_t> values = {0, 1, 9, 4294967295u};
    for (uint64_t power = 10; power <= 4294967295u; power *= 10)
        for (uint64_t v : {power - 1, power, power + 1, power * 2 - 1, power * 5 + 3})
            if (v <= 4294967295u)
                values.push_back(static_cast<uint32_t>(v));
    for (uint64_t v = 0; v <= 4294967295u; v += 999983)
        values.push_back(static_cast<uint32_t>(v));
    for (uint64_t v = 1; v <= 4294967295u; v = v * 3 + 7)
        values.push_back(static_cast<uint32_t>(v));
    // The fixed-point error bound is tightest at the ends of the range.
    for (uint32_t v = 0; v < 20000; ++v) {
        values.push_back(v);
        values.push_back(4294967295u - v);
        values.push_back(v * 214749u);
    }
    for (uint32_t v : values) {
        char text[16];
        char expected[16];
        snprintf(expected, sizeof expected, "%u", v);
        ASSERT_EQ(std::string(text, append_decimal(text, v)), expected) << v;
        for (int width : {1, 2, 3, 6, 8, 9}) {
            char padded[32];
            snprintf(padded, sizeof padded, "%0*u", width, v);
            std::string last(padded);
            last = last.substr(last.size() - static_cast<size_t>(width));
            ASSERT_EQ(std::string(text, append_zero_padded(text, v, width)), last) << v << " width " << width;
        }
    }
}
