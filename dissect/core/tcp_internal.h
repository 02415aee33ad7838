// Shared by the TCP printer and its option walk: the segment's text is
// composed in one buffer and printed in few pieces, since TCP is the bulk of
// most captures.
#pragma once

#include <cstdint>
#include <cstring>

#include "dissect/core/dissect.h"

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
