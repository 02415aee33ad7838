// Runs the ICMPv6 printer on a message carried in an IPv6 header whose
// checksum is filled in, as the IPv6 printer would hand it over.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dissect/core/icmp6.h"
#include "dissect/core/span.h"
#include "tests/dissect/core/transport_fixture.h"
#include "tests/support/dissect_runner.h"

namespace icmp6_test
{

using frames::bytes;

struct icmp6_case {
    const char* what;
    bytes message;
    std::string expected;
    dissect_test::options opts = {};
    std::optional<size_t> captured = {}; // bytes of the message captured
    int fragmented = 0;
    std::optional<uint16_t> checksum = {};
};

inline bytes in_ipv6(const bytes& message, std::optional<uint16_t> checksum = {})
{
    return frames::ipv6({.next_header = 58, .transport_checksum = checksum}, message);
}

inline std::string icmp6_text(const dissect_test::options& opts, const bytes& message,
                              std::optional<size_t> captured = {}, int fragmented = 0,
                              std::optional<uint16_t> checksum = {})
{
    dissect_test::runner r(opts);
    bytes packet = in_ipv6(message, checksum);
    if (captured)
        packet.resize(40 + *captured);
    auto length = static_cast<uint32_t>(message.size());
    return r.call(packet, [&](dissect_context* ctx, const uint8_t* p) {
        const ip_carrier ip = transport_test::carrier_of(p, fragmented);
        transport_test::hand_up(ctx, {p + 40, length}, ip, [&](pdu_span held) { icmp6_print(ctx, held, ip); });
    });
}

using body_printer = std::function<void(dissect_context* ctx, const uint8_t* body, uint32_t length)>;

// A printer for part of a message called on `body` alone, under the ICMPv6
// protocol name; it is told `length` bytes, or the body's size when negative.
inline std::string icmp6_body_text(dissect_test::runner& r, const bytes& body, int length, const body_printer& print)
{
    auto told = static_cast<uint32_t>(length >= 0 ? length : static_cast<int>(body.size()));
    return r.call(body, [&](dissect_context* ctx, const uint8_t* p) {
        ctx->protocol_name = "icmp6";
        print(ctx, p, told);
    });
}

inline void run_icmp6_cases(const std::vector<icmp6_case>& cases)
{
    for (const icmp6_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(icmp6_text(c.opts, c.message, c.captured, c.fragmented, c.checksum), c.expected);
    }
}

// The checksum field the message gets inside the default IPv6 header.
inline uint16_t filled_checksum(const bytes& message)
{
    bytes packet = in_ipv6(message);
    return static_cast<uint16_t>(packet[42] << 8 | packet[43]);
}

using frames::be16;
using frames::be32;

inline std::string hex16(uint16_t v)
{
    char buffer[8];
    snprintf(buffer, sizeof buffer, "%04x", v);
    return buffer;
}

} // namespace icmp6_test
