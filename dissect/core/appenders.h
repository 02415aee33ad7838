// The printers and appenders that write packet text into the context's
// output buffer, and the digit writers behind them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dissect/core/context.h"

// Appenders for the layers every packet crosses: they copy straight into the
// output buffer, with the same text as the matching format would give.
// memcpy for the pieces of a line, most of them a few bytes: two overlapping
// fixed-size copies cost less than a call. Both halves are loaded before
// either is stored, so that where the length is known the compiler can see a
// two-byte piece is one copy (it cannot when a store might change the source).
template <typename Word> inline void copy_overlapping(char* to, const char* from, size_t length)
{
    Word head;
    Word tail;
    memcpy(&head, from, sizeof head);
    memcpy(&tail, from + length - sizeof tail, sizeof tail);
    memcpy(to, &head, sizeof head);
    memcpy(to + length - sizeof tail, &tail, sizeof tail);
}
inline void copy_piece(char* to, const char* from, size_t length)
{
    if (length >= 8 && length <= 16)
        copy_overlapping<uint64_t>(to, from, length);
    else if (length >= 4 && length < 8)
        copy_overlapping<uint32_t>(to, from, length);
    else if (length >= 2 && length < 4)
        copy_overlapping<uint16_t>(to, from, length);
    else if (length == 1)
        *to = *from;
    else if (length != 0)
        memcpy(to, from, length);
}
inline size_t output_room(const dissect_context* ctx)
{
    return sizeof ctx->output.data - ctx->output.used;
}
inline char* output_position(dissect_context* ctx)
{
    return ctx->output.data + ctx->output.used;
}
// Writes out what the buffer holds, then takes the text.
void print_text_through(dissect_context* ctx, const char* text, size_t length);
// No NUL inside. Inline so that a short piece costs a copy and no call.
inline void print_text(dissect_context* ctx, const char* text, size_t length)
{
    if (output_room(ctx) >= length) {
        copy_piece(output_position(ctx), text, length);
        ctx->output.used += length;
        return;
    }
    print_text_through(ctx, text, length);
}
inline void print_string(dissect_context* ctx, const char* text)
{
    print_text(ctx, text, strlen(text));
}
template <size_t N> inline void print_literal(dissect_context* ctx, const char (&text)[N])
{
    print_text(ctx, text, N - 1);
}
inline void print_char(dissect_context* ctx, char c) // "%c"
{
    if (ctx->output.used != sizeof ctx->output.data) {
        ctx->output.data[ctx->output.used++] = c;
        return;
    }
    print_text_through(ctx, &c, 1);
}
void print_unsigned(dissect_context* ctx, uint32_t value);                         // "%u"
void print_hex_digits(dissect_context* ctx, uint32_t value, int digits);           // "%0<digits>x", 1 to 8
void print_escaped_run(dissect_context* ctx, const uint8_t* bytes, size_t length); // print_escaped_char each
// Text of bounded length composed in a caller's buffer and printed in one
// piece with print_text; each appender returns the end of what it wrote.
char* append_decimal(char* p, uint32_t value);                // "%u", at most 10 bytes
char* append_hex_digits(char* p, uint32_t value, int digits); // "%0<digits>x", 1 to 8, at most 8 bytes
char* append_dotted_quad(char* p, const uint8_t* address);    // "%u.%u.%u.%u", at most 15 bytes
char* append_decimal_64(char* p, uint64_t value);             // "%lu", at most 20 bytes
// "00" to "99" side by side, for writing digits two at a time.
inline constexpr char decimal_digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
// The eight digits of value < 10^8, leading zeros included. One multiplication
// makes value / 10^6 a 32.32 fixed-point number (rounded up, which the pairs
// tolerate for every such value); its integer part is the first pair, and
// each multiplication of the fraction by 100 brings out the next.
inline void write_eight_digits(char* p, uint32_t value)
{
    uint64_t fixed = ((uint64_t{value} * 281474977u) >> 16) + 1;
    memcpy(p, decimal_digit_pairs + 2 * (fixed >> 32), 2);
    fixed = (fixed & 0xffffffffu) * 100;
    memcpy(p + 2, decimal_digit_pairs + 2 * (fixed >> 32), 2);
    fixed = (fixed & 0xffffffffu) * 100;
    memcpy(p + 4, decimal_digit_pairs + 2 * (fixed >> 32), 2);
    fixed = (fixed & 0xffffffffu) * 100;
    memcpy(p + 6, decimal_digit_pairs + 2 * (fixed >> 32), 2);
}
// The last <width> (1 to 16) digits of "%0<width>u". Inline, so that a
// constant width leaves two fixed copies.
inline char* append_zero_padded(char* p, uint32_t value, int width)
{
    char digits[16];
    if (width > 8)
        write_eight_digits(digits, value / 100000000);
    write_eight_digits(digits + 8, value % 100000000);
    memcpy(p, digits + 16 - width, static_cast<size_t>(width));
    return p + width;
}
inline char* append_text(char* p, const char* text, size_t length)
{
    copy_piece(p, text, length);
    return p + length;
}
template <size_t N> inline char* append_literal(char* p, const char (&text)[N])
{
    return append_text(p, text, N - 1);
}
inline char* append_string(char* p, const char* text)
{
    return append_text(p, text, strlen(text));
}
inline char* append_char(char* p, char c)
{
    *p = c;
    return p + 1;
}
// "%d"
inline char* append_signed_decimal(char* p, int32_t value)
{
    if (value < 0)
        return append_decimal(append_char(p, '-'), 0u - static_cast<uint32_t>(value));
    return append_decimal(p, static_cast<uint32_t>(value));
}
// "%02x"
inline char* append_hex_byte(char* p, uint8_t value)
{
    static constexpr char digits[] = "0123456789abcdef";
    p[0] = digits[value >> 4];
    p[1] = digits[value & 0x0f];
    return p + 2;
}
inline void print_composed(dissect_context* ctx, const char* start, const char* end)
{
    print_text(ctx, start, static_cast<size_t>(end - start));
}
void print_length_field(dissect_context* ctx, uint32_t length); // ", length %u"
// "A.a > B.b: ", or "A > B: " when the ports are null.
void print_endpoints(dissect_context* ctx, const char* source, const char* source_port, const char* destination,
                     const char* destination_port);
// The same for captured IPv4 addresses and ports named by port_name; without
// name lookups the numbers are written straight.
void print_ipv4_endpoints(dissect_context* ctx, const uint8_t* source, uint16_t source_port, const uint8_t* destination,
                          uint16_t destination_port, const char* (*port_name)(dissect_context*, uint16_t));
