// Text composed into a fixed buffer through a builder that knows the buffer's
// end. Builds with assertions (Debug, the sanitizer builds) check before each
// append that the most it can write fits, so that fuzzing finds a buffer made
// too small; in Release the end is gone and an append is the bare appender.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "dissect/core/appenders.h"

struct text_builder {
    char* at;
#ifndef NDEBUG
    char* end;
#endif

    template <size_t N> explicit text_builder(char (&buffer)[N]) : text_builder(buffer, N) {}
    text_builder(char* start, [[maybe_unused]] size_t size)
        : at(start)
#ifndef NDEBUG
          ,
          end(start + size)
#endif
    {
    }

    // Room for n more bytes; a builder passed on by value keeps its end.
    void need([[maybe_unused]] size_t n) const
    {
        assert(static_cast<size_t>(end - at) >= n && "composed text would pass its buffer's end");
    }

    text_builder& text(const char* piece, size_t length)
    {
        need(length);
        at = append_text(at, piece, length);
        return *this;
    }
    template <size_t N> text_builder& literal(const char (&piece)[N])
    {
        return text(piece, N - 1);
    }
    text_builder& string(const char* piece)
    {
        return text(piece, strlen(piece));
    }
    text_builder& character(char c)
    {
        need(1);
        at = append_char(at, c);
        return *this;
    }
    // "%u" ("%lu" for 64 bits); the room asked is the most the type can take.
    template <typename T> text_builder& decimal(T value)
    {
        static_assert(std::is_integral_v<T>);
        if constexpr (sizeof(T) == 8) {
            need(20);
            at = append_decimal_64(at, value);
        } else {
            need(std::is_unsigned_v<T> ? std::numeric_limits<T>::digits10 + 1 : 10);
            at = append_decimal(at, static_cast<uint32_t>(value));
        }
        return *this;
    }
    // "%d"
    text_builder& signed_decimal(int32_t value)
    {
        need(11);
        at = append_signed_decimal(at, value);
        return *this;
    }
    // "%0<digits>x", 1 to 8: a value wider than the digits keeps its own.
    template <typename T> text_builder& hex(T value, int digits)
    {
        static_assert(std::is_integral_v<T> && sizeof(T) <= 4);
        need(std::max(static_cast<size_t>(digits), 2 * sizeof(T)));
        at = append_hex_digits(at, static_cast<uint32_t>(value), digits);
        return *this;
    }
    // "%02x"
    text_builder& hex_byte(uint8_t value)
    {
        need(2);
        at = append_hex_byte(at, value);
        return *this;
    }
    // The last <width> (1 to 16) digits of "%0<width>u".
    text_builder& zero_padded(uint32_t value, int width)
    {
        need(static_cast<size_t>(width));
        at = append_zero_padded(at, value, width);
        return *this;
    }
    text_builder& dotted_quad(const uint8_t* address)
    {
        need(15);
        at = append_dotted_quad(at, address);
        return *this;
    }
};

inline void print_composed(dissect_context* ctx, const char* start, const text_builder& text)
{
    print_composed(ctx, start, text.at);
}

// Sizes of buffers fed from tables, known at compile time: the longest name
// of a table of rows with a `name` (ended by a null name or not), or of an
// array of names.
constexpr size_t constant_length(const char* text)
{
    size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}
template <typename Row, size_t N> constexpr size_t longest_name(const Row (&table)[N])
{
    size_t longest = 0;
    for (const Row& row : table) {
        const char* name;
        if constexpr (std::is_pointer_v<Row>)
            name = row;
        else
            name = row.name;
        if (name != nullptr)
            longest = std::max(longest, constant_length(name));
    }
    return longest;
}
// The most a printf format of 32-bit conversions can make: each conversion
// (its width at most 11) takes at most 11 bytes, "%d" of INT_MIN.
constexpr size_t formatted_most(const char* format)
{
    size_t most = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            ++most;
            continue;
        }
        ++p;
        if (*p == '%') {
            ++most;
            continue;
        }
        while (*p != '\0' && !(*p >= 'a' && *p <= 'z') && !(*p >= 'A' && *p <= 'Z'))
            ++p;
        most += 11;
        if (*p == '\0')
            break;
    }
    return most;
}
// value_name_string's answer for the table and that default format.
template <typename Row, size_t N> constexpr size_t longest_value_text(const Row (&table)[N], const char* default_format)
{
    return std::max(longest_name(table), formatted_most(default_format));
}

// Text composed in a printer's own buffer and printed in few pieces: whoever
// appends a bounded piece at t makes room for it first, and whatever prints
// by itself or may unwind flushes first, so that the text keeps its order.
template <size_t N> struct composed_text {
    dissect_context* ctx;
    text_builder t;
    char buffer[N];

    explicit composed_text(dissect_context* c) : ctx(c), t(&buffer[0], N) {}
    composed_text(const composed_text&) = delete;
    composed_text& operator=(const composed_text&) = delete;

    void flush()
    {
        print_composed(ctx, buffer, t.at);
        t.at = buffer;
    }
    void make_room(size_t n)
    {
        if (static_cast<size_t>(buffer + N - t.at) < n)
            flush_for_room();
    }
    // Out of line: the appends that make room stay short where inlined.
    [[gnu::noinline]] void flush_for_room() { flush(); }
};
