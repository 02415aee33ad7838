// Table runner and inner packets shared by the tunnel, IPsec and IGMP tests:
// a printer is called on bytes held in memory, with the length it is handed
// and the bytes captured set by each case.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dissect/core/ether.h"
#include "dissect/core/span.h"
#include "tests/support/dissect_runner.h"
#include "tests/support/frames.h"

namespace tunnel_test
{

using frames::bytes;

using length_printer = std::function<void(dissect_context* ctx, const uint8_t* p, uint32_t length)>;

struct printer_case {
    const char* what;
    bytes data;
    dissect_test::options opts;
    std::string expected;
    std::optional<uint32_t> length; // handed to the printer; else the data size
    std::optional<size_t> captured; // bytes captured; else all
};

inline std::string run_printer(const printer_case& c, const length_printer& printer)
{
    dissect_test::runner r(c.opts);
    bytes data = c.data;
    if (c.captured)
        data.resize(*c.captured);
    const uint32_t length = c.length ? *c.length : static_cast<uint32_t>(c.data.size());
    return r.call(data, [&](dissect_context* ctx, const uint8_t* p) { printer(ctx, p, length); });
}

inline std::string run_printer(const printer_case& c, void (*printer)(dissect_context*, pdu_span))
{
    return run_printer(c, [printer](dissect_context* ctx, const uint8_t* p, uint32_t length) {
        printer(ctx, {p, length});
    });
}

inline void run_printer_cases(const std::vector<printer_case>& cases, const length_printer& printer)
{
    for (const printer_case& c : cases)
        EXPECT_EQ(run_printer(c, printer), c.expected) << c.what;
}

// The same for an entry point that takes the PDU as a span.
inline void run_printer_cases(const std::vector<printer_case>& cases, void (*printer)(dissect_context*, pdu_span))
{
    run_printer_cases(cases, [printer](dissect_context* ctx, const uint8_t* p, uint32_t length) {
        printer(ctx, {p, length});
    });
}

// An IPv4 packet of an unassigned protocol with 4 payload bytes.
inline bytes inner_ipv4()
{
    return frames::ipv4({.source = "198.51.100.1", .destination = "198.51.100.2", .protocol = 253}, bytes(4, 0));
}

inline bytes inner_ipv6()
{
    return frames::ipv6({.source = "2001:db8::a", .destination = "2001:db8::b", .next_header = 253}, bytes(4, 0));
}

// An Ethernet frame carrying inner_ipv4().
inline bytes inner_ethernet()
{
    return frames::ethernet({.source = "02:00:00:00:00:0a", .destination = "02:00:00:00:00:0b"}, inner_ipv4());
}

// What a core printer prints for a whole inner packet under these options.
// Call it while no runner lives.
inline std::string inner_text(const bytes& packet, void (*print)(dissect_context*, pdu_span),
                              const dissect_test::options& opts = {})
{
    dissect_test::runner r(opts);
    return r.call(packet, [&](dissect_context* ctx, const uint8_t* p) {
        print(ctx, {p, static_cast<uint32_t>(packet.size())});
    });
}

inline std::string inner_ether_text(const bytes& frame, const dissect_test::options& opts = {})
{
    dissect_test::runner r(opts);
    return r.call(frame, [&](dissect_context* ctx, const uint8_t* p) {
        const auto size = static_cast<uint32_t>(frame.size());
        ether_print(ctx, {p, size}, nullptr, nullptr);
    });
}

} // namespace tunnel_test
