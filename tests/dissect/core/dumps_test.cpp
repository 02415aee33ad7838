#include <gtest/gtest.h>

#include "dissect/core/dumps.h"
#include "tests/support/dissect_runner.h"

using dissect_test::runner;
using frames::bytes;

namespace
{
bytes counting(size_t n)
{
    bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>('A' + i);
    return b;
}

auto hex_ascii(uint32_t length, uint32_t offset = 0)
{
    return [=](dissect_context* ctx, const uint8_t* p) { print_hex_ascii_dump_at(ctx, "\n\t", p, length, offset); };
}

auto hex(uint32_t length, uint32_t offset = 0)
{
    return [=](dissect_context* ctx, const uint8_t* p) { print_hex_dump_at(ctx, "\n\t", p, length, offset); };
}

auto ascii(uint32_t length)
{
    return [=](dissect_context* ctx, const uint8_t* p) { print_ascii_dump(ctx, p, length); };
}
} // namespace

TEST(dumps, hex_and_ascii)
{
    runner r;
    EXPECT_EQ(r.call(counting(16), hex_ascii(16)),
              "\n\t0x0000:  4142 4344 4546 4748 494a 4b4c 4d4e 4f50  ABCDEFGHIJKLMNOP");
    EXPECT_EQ(r.call(counting(17), hex_ascii(17, 0x20)),
              "\n\t0x0020:  4142 4344 4546 4748 494a 4b4c 4d4e 4f50  ABCDEFGHIJKLMNOP"
              "\n\t0x0030:  51                                       Q");
    EXPECT_EQ(r.call(bytes{' ', 0x7f, 0x80, '~'}, hex_ascii(4)),
              "\n\t0x0000:  207f 807e                                ...~");
    EXPECT_EQ(r.call(counting(4), hex_ascii(0)), "");
}

TEST(dumps, hex_only)
{
    runner r;
    EXPECT_EQ(r.call(counting(18), hex(18)), "\n\t0x0000:  4142 4344 4546 4748 494a 4b4c 4d4e 4f50\n\t0x0010:  5152");
    EXPECT_EQ(r.call(counting(17), hex(17)), "\n\t0x0000:  4142 4344 4546 4748 494a 4b4c 4d4e 4f50\n\t0x0010:  51");
    EXPECT_EQ(r.call(counting(3), hex(3, 0x100)), "\n\t0x0100:  4142 43");
    EXPECT_EQ(r.call(counting(4), hex(0)), "");
}

TEST(dumps, ascii_lines)
{
    runner r;
    EXPECT_EQ(r.call(frames::text("ab\r\ncd"), ascii(6)), "\nab\ncd");
    EXPECT_EQ(r.call(frames::text("ab\rcd"), ascii(5)), "\nab.cd");
    EXPECT_EQ(r.call(frames::text("ab\r"), ascii(3)), "\nab");
    EXPECT_EQ(r.call(frames::text("a\rb"), ascii(3)), "\nab");
    EXPECT_EQ(r.call(bytes{'a', '\t', ' ', 0x01, 0xff}, ascii(5)), "\na\t ..");
    EXPECT_EQ(r.call(counting(2), ascii(0)), "\n");
}

TEST(dumps, cut_ranges_dump_what_is_captured_then_unwind)
{
    runner r;
    auto named = [](auto dump) {
        return [dump](dissect_context* ctx, const uint8_t* p) {
            ctx->protocol_name = "udp";
            dump(ctx, p);
        };
    };
    EXPECT_EQ(r.call(counting(3), named(hex(100))), "\n\t0x0000:  4142 43 [|udp]");
    EXPECT_EQ(r.call(counting(3), named(hex_ascii(100))),
              "\n\t0x0000:  4142 43                                  ABC [|udp]");
    EXPECT_EQ(r.call(counting(3), named(ascii(100))), "\nABC [|ascii]");
    // A start outside the buffer dumps nothing.
    EXPECT_EQ(r.call(counting(3),
                     [](dissect_context* ctx, const uint8_t* p) {
                         ctx->protocol_name = "x";
                         print_hex_dump(ctx, "\n\t", p + 5, 2);
                     }),
              " [|x]");
}

// Lines are composed in buffers: offsets wider than four digits, prefixes
// longer than an indent, and ASCII text longer than one buffer.
TEST(dumps, composed_text_at_its_limits)
{
    runner r;
    EXPECT_EQ(r.call(counting(3), hex(3, 0x12340)), "\n\t0x12340:  4142 43");
    EXPECT_EQ(r.call(counting(1), hex_ascii(1, 0xffff0)), "\n\t0xffff0:  41                                       A");
    const std::string prefix = "\n" + std::string(80, '-');
    EXPECT_EQ(r.call(counting(18),
                     [&](dissect_context* ctx, const uint8_t* p) { print_hex_dump(ctx, prefix.c_str(), p, 18); }),
              prefix + "0x0000:  4142 4344 4546 4748 494a 4b4c 4d4e 4f50" + prefix + "0x0010:  5152");
    EXPECT_EQ(r.call(counting(2),
                     [&](dissect_context* ctx, const uint8_t* p) { print_hex_ascii_dump(ctx, prefix.c_str(), p, 2); }),
              prefix + "0x0000:  4142                                     AB");

    std::string text(600, 'a');
    text[254] = '\r'; // a CR ending one buffer, its LF beginning the next
    text[255] = '\n';
    text[510] = '\r'; // a lone CR in the same place of the next buffer
    std::string expected = "\n" + text;
    expected.erase(1 + 254, 1);
    expected[1 + 509] = '.';
    EXPECT_EQ(r.call(frames::text(text), ascii(600)), expected);
}
