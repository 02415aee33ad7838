// Helpers shared by the tests of the capture pseudo-headers: the inner
// packets they carry, and the text another link type prints for the same
// bytes, so a case can say "exactly what Ethernet would print".
#pragma once

#include <string>

#include "dissect/core/ip.h"
#include "dissect/core/llc.h"
#include "dissect/core/pdu_ends.h"
#include "tests/dissect/core/network_frames.h"
#include "tests/support/dissect_runner.h"
#include "tests/support/frames.h"

namespace pseudo_header_test
{

using frames::bytes;

// IPv4 and IPv6 packets of an unassigned protocol, printed in one line.
inline bytes inner_ipv4()
{
    return frames::ipv4({.source = "198.51.100.1", .destination = "198.51.100.2", .protocol = 253}, bytes(4, 0));
}

inline bytes inner_ipv6()
{
    return frames::ipv6({.source = "2001:db8::a", .destination = "2001:db8::b", .next_header = 253}, bytes(4, 0));
}

// What dissect_packet prints for the bytes as a packet of the link type,
// without the closing newline. Call it while no runner lives.
inline std::string link_text(const bytes& data, int link_type, const dissect_test::options& opts = {})
{
    dissect_test::runner r(opts);
    std::string text = r.dissect({data, link_type});
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The ", length N: " a pseudo-header text ends with, N the packet's size.
inline std::string length_text(const bytes& packet)
{
    return ", length " + std::to_string(packet.size()) + ": ";
}

// What the IPv4 or IPv6 printer prints for a packet under the options.
inline std::string ip_text(const bytes& packet, const dissect_test::options& opts = {})
{
    dissect_test::runner r(opts);
    return r.call(packet, [&](dissect_context* ctx, const uint8_t* p) {
        ipn_print(ctx, {p, static_cast<uint32_t>(packet.size())});
    });
}

// What a payload printer prints when called directly on the bytes, taken as
// the whole payload, as a frame captured whole carries them.
inline std::string printer_text(const bytes& payload, void (*printer)(dissect_context*, pdu_span))
{
    dissect_test::runner r;
    return r.call(payload, [&](dissect_context* ctx, const uint8_t* p) {
        const auto n = static_cast<uint32_t>(payload.size());
        print_narrowed(ctx, p, n, [&] { printer(ctx, {p, n}); });
    });
}

// What the LLC printer prints for a frame that names no link addresses,
// with the dump of what it did not decode.
inline std::string llc_text(const bytes& frame, const dissect_test::options& opts = {})
{
    dissect_test::runner r(opts);
    return r.call(frame, [&](dissect_context* ctx, const uint8_t* p) {
        const auto n = static_cast<uint32_t>(frame.size());
        if (llc_print(ctx, {p, n}, nullptr, nullptr) < 0)
            ctx->default_print(ctx, p, n);
    });
}

using frames::be16;
using frames::be32;

inline bytes le16(uint16_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

inline bytes le32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

inline bytes le64(uint64_t v)
{
    return frames::concat({le32(static_cast<uint32_t>(v)), le32(static_cast<uint32_t>(v >> 32))});
}

inline bytes host16(uint16_t v)
{
    bytes b(2);
    memcpy(b.data(), &v, 2);
    return b;
}

inline bytes host32(uint32_t v)
{
    bytes b(4);
    memcpy(b.data(), &v, 4);
    return b;
}

} // namespace pseudo_header_test
