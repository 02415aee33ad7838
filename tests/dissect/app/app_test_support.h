// Runs an application printer, which takes (context, span), on the bytes of
// each table row.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "dissect/core/pdu_ends.h"
#include "tests/support/dissect_runner.h"

namespace app_test
{

using span_entry = void (*)(dissect_context*, pdu_span);

struct payload_case {
    const char* what;
    frames::bytes payload;
    std::string expected;
    dissect_test::options opts = {};
    std::optional<size_t> captured; // else the whole payload
    std::optional<uint32_t> length; // else the payload size
    // In a carrier that holds only its first `length` bytes: a TCP segment,
    // a first fragment.
    bool in_segment = false;
};

inline void run(span_entry print, const std::vector<payload_case>& cases)
{
    for (const payload_case& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r(c.opts);
        frames::bytes data = c.payload;
        if (c.captured)
            data.resize(*c.captured);
        uint32_t length = c.length ? *c.length : static_cast<uint32_t>(c.payload.size());
        EXPECT_EQ(r.call(data,
                         [&](dissect_context* ctx, const uint8_t* p) {
                             if (c.in_segment)
                                 print_partial(ctx, {carrier_kind::tcp_segment}, {p, length},
                                               [&](pdu_span held) { print(ctx, held); });
                             else
                                 print(ctx, {p, length});
                         }),
                  c.expected);
    }
}

// As run, each payload a TCP segment's, which holds only part of the stream.
inline void run_in_segments(span_entry print, std::vector<payload_case> cases)
{
    for (payload_case& c : cases)
        c.in_segment = true;
    run(print, cases);
}

using frames::be16;
using frames::be32;

// An Ethernet frame whose IPv4 packet holds all of `message` after a UDP
// header between the two ports whose length keeps only its first `kept`
// bytes: a datagram captured whole with bytes after it that it must not read.
inline frames::bytes short_datagram_frame(uint16_t source_port, uint16_t destination_port, const frames::bytes& message,
                                          size_t kept)
{
    const auto udp_length = static_cast<uint16_t>(8 + kept);
    return frames::ethernet({}, frames::ipv4({}, frames::udp({.source_port = source_port,
                                                              .destination_port = destination_port,
                                                              .length = udp_length},
                                                             message)));
}

inline dissect_test::options verbosity(int v)
{
    dissect_test::options o;
    o.verbose = v;
    return o;
}

} // namespace app_test
