// Helpers shared by the tests of the serial-line and WAN printers (PPP and
// its control protocols, PPPoE, Cisco HDLC, SLIP, Frame Relay, Q.933, ATM,
// Juniper): whole packets through a link type,
// printers called on bytes in memory with their result kept, and the texts
// of the inner packets they hand on.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dissect/core/ether.h"
#include "dissect/core/pdu_ends.h"
#include "dissect/lower/ppp.h"
#include "tests/dissect/lower/pseudo_header_test.h"
#include "tests/support/dissect_runner.h"
#include "tests/support/frames.h"

namespace serial_link_test
{

using frames::bytes;
using pseudo_header_test::be16;
using pseudo_header_test::be32;
using pseudo_header_test::inner_ipv4;
using pseudo_header_test::inner_ipv6;

// What a core printer prints for a whole packet: its bytes end where a frame
// captured whole would end them. Call it while no runner lives.
inline std::string inner_text(const bytes& packet, void (*print)(dissect_context*, const uint8_t*, uint32_t),
                              const dissect_test::options& opts = {})
{
    dissect_test::runner r(opts);
    return r.call(packet, [&](dissect_context* ctx, const uint8_t* p) {
        const auto n = static_cast<uint32_t>(packet.size());
        print_narrowed(ctx, p, n, [&] { print(ctx, p, n); });
    });
}

inline std::string inner_text(const bytes& packet, void (*print)(dissect_context*, pdu_span),
                              const dissect_test::options& opts = {})
{
    dissect_test::runner r(opts);
    return r.call(packet, [&](dissect_context* ctx, const uint8_t* p) {
        const auto n = static_cast<uint32_t>(packet.size());
        print_narrowed(ctx, p, n, [&] { print(ctx, {p, n}); });
    });
}

// A printer of the (context, pointer, length) shape with its result, if any.
using result_printer = std::function<uint32_t(dissect_context* ctx, const uint8_t* p, uint32_t length)>;

struct printer_case {
    const char* what;
    bytes data;
    dissect_test::options opts;
    std::string expected;
    std::optional<uint32_t> result; // checked when given
    std::optional<uint32_t> length; // handed to the printer; else the data size
    std::optional<size_t> captured; // bytes captured; else all
};

inline void run_printer_cases(const std::vector<printer_case>& cases, const result_printer& printer)
{
    for (const printer_case& c : cases) {
        dissect_test::runner r(c.opts);
        bytes data = c.data;
        if (c.captured)
            data.resize(*c.captured);
        const uint32_t length = c.length ? *c.length : static_cast<uint32_t>(c.data.size());
        std::optional<uint32_t> result;
        const std::string text =
            r.call(data, [&](dissect_context* ctx, const uint8_t* p) { result = printer(ctx, p, length); });
        EXPECT_EQ(text, c.expected) << c.what;
        if (c.result) {
            EXPECT_EQ(result, c.result) << c.what;
        }
    }
}

// The same for an entry point that takes the PDU as a span.
inline void run_printer_cases(const std::vector<printer_case>& cases, uint32_t (*printer)(dissect_context*, pdu_span))
{
    run_printer_cases(cases, [printer](dissect_context* ctx, const uint8_t* p, uint32_t length) {
        return printer(ctx, {p, length});
    });
}

inline void run_ppp_cases(const std::vector<printer_case>& cases)
{
    run_printer_cases(cases, ppp_print);
}

// What Ethernet prints for the whole frame, with no encapsulation printer.
inline std::string ether_text(const bytes& frame, const dissect_test::options& opts = {})
{
    return inner_text(
        frame,
        [](dissect_context* ctx, const uint8_t* p, uint32_t length) {
            ether_print(ctx, {p, length}, nullptr, nullptr);
        },
        opts);
}

} // namespace serial_link_test
