// Shared by the TCP printer and its option walk: the segment's text is
// composed in one buffer and printed in few pieces, since TCP is the bulk of
// most captures.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "dissect/core/dissect.h"

// "%u", at most 10 bytes; two digits per multiplication.
// One out-of-line copy keeps its callers small enough to be inlined whole.
[[gnu::noinline]] inline char* append_decimal_pairs(char* p, uint32_t value)
{
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
    if (value < 100) {
        if (value < 10) {
            *p = static_cast<char>('0' + value);
            return p + 1;
        }
        memcpy(p, pairs + 2 * value, 2);
        return p + 2;
    }
    // value / 10^k in fixed point with 32 fraction bits, k being the digits
    // after the leading one or two: 2^57 / 10^k rounded up, and the 1 added,
    // keep it within [value, value + 1) / 10^k for every 32-bit value, so
    // each multiplication by 100 lifts the next two digits out exactly.
    static constexpr uint64_t scaled_reciprocals[] = {0, 1441151880758559ull, 14411518807586ull, 144115188076ull,
                                                      1441151881ull};
    uint64_t y = 0;
    auto next_pair = [&] {
        y = (y & 0xffffffffu) * 100;
        memcpy(p, pairs + 2 * (y >> 32), 2);
        p += 2;
    };
    if (value >= 1000000000) {
        // Ten digits, as most sequence numbers and time stamps have.
        y = ((uint64_t{value} * scaled_reciprocals[4]) >> 25) + 1;
        memcpy(p, pairs + 2 * (y >> 32), 2);
        p += 2;
        next_pair();
        next_pair();
        next_pair();
        next_pair();
        return p;
    }
    static constexpr uint32_t powers_of_ten[] = {1,      10,      100,      1000,      10000,
                                                 100000, 1000000, 10000000, 100000000, 1000000000};
    // bit_width * log10(2) is the digit count or one above it.
    const uint32_t estimate = (static_cast<uint32_t>(std::bit_width(value)) * 1233) >> 12;
    const uint32_t digits = estimate + 1 - (value < powers_of_ten[estimate]);
    const uint32_t pairs_after = (digits - 1) / 2;
    y = ((uint64_t{value} * scaled_reciprocals[pairs_after]) >> 25) + 1;
    const auto leading = static_cast<uint32_t>(y >> 32);
    if (digits & 1) {
        *p++ = static_cast<char>('0' + leading);
    } else {
        memcpy(p, pairs + 2 * leading, 2);
        p += 2;
    }
    switch (pairs_after) {
    case 4:
        next_pair();
        [[fallthrough]];
    case 3:
        next_pair();
        [[fallthrough]];
    case 2:
        next_pair();
        [[fallthrough]];
    default:
        next_pair();
    }
    return p;
}

// Text composed in place; whoever writes a bounded piece makes room for it
// first, and anything that prints by itself or may unwind flushes first.
struct tcp_text {
    dissect_context* ctx;
    char* t;
    char buffer[384];

    explicit tcp_text(dissect_context* c) : ctx(c), t(buffer) {}
    tcp_text(const tcp_text&) = delete;
    tcp_text& operator=(const tcp_text&) = delete;

    void flush()
    {
        print_composed(ctx, buffer, t);
        t = buffer;
    }
    void make_room(size_t n)
    {
        if (static_cast<size_t>(buffer + sizeof buffer - t) < n)
            flush();
    }
};

// The option walk of a TCP header, appended to the segment's text; false when
// it ended the segment's text (printed by then).
bool tcp_options_append(tcp_text& out, const uint8_t* options, uint32_t length, uint8_t tcp_flags,
                        uint32_t receiver_base);
