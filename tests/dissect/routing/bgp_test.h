// Builders of BGP messages and the table runner shared by the BGP tests: a
// TCP payload is handed to bgp_print with the bytes captured set by each case.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dissect/core/pdu_ends.h"
#include "dissect/routing/bgp.h"
#include "dissect/routing/bgp_internal.h"
#include "tests/support/dissect_runner.h"
#include "tests/support/frames.h"

namespace bgp_test
{

using frames::bytes;
using frames::concat;
using frames::from_hex;

using frames::be16;
using frames::be32;

// A whole message: marker, length and type before the body.
inline bytes message(uint8_t type, const bytes& body)
{
    return concat({bytes(16, 0xff), be16(static_cast<uint32_t>(19 + body.size())), {type}, body});
}

inline bytes keepalive()
{
    return message(4, {});
}

// One path attribute; the length field is 2 bytes when flags has 0x10.
inline bytes attribute(uint8_t flags, uint8_t type, const bytes& value)
{
    const auto n = static_cast<uint32_t>(value.size());
    return concat({{flags, type}, (flags & 0x10) ? be16(n) : bytes{static_cast<uint8_t>(n)}, value});
}

inline bytes update(const bytes& withdrawn, const bytes& attributes, const bytes& nlri = {})
{
    return message(2, concat({be16(static_cast<uint32_t>(withdrawn.size())), withdrawn,
                              be16(static_cast<uint32_t>(attributes.size())), attributes, nlri}));
}

// The header line of an UPDATE that carries these parts.
inline std::string update_line(const bytes& withdrawn, const bytes& attributes, const bytes& nlri = {})
{
    return "\n\tUpdate Message (2), length: " + std::to_string(23 + withdrawn.size() + attributes.size() + nlri.size());
}

// Route distinguisher 65000:100 and its text.
inline bytes rd_65000_100()
{
    return from_hex("00 00 fd e8 00 00 00 64");
}
inline const std::string rd_65000_100_text = "65000:100 (= 0.0.0.100)";

constexpr dissect_test::options v1{.verbose = 1};
constexpr dissect_test::options v2{.verbose = 2};

struct bgp_case {
    const char* what;
    bytes payload;
    dissect_test::options opts;
    std::string expected;
    std::optional<size_t> captured; // bytes captured; else all
};

inline std::string run_bgp(const bgp_case& c)
{
    dissect_test::runner r(c.opts);
    bytes data = c.payload;
    if (c.captured)
        data.resize(*c.captured);
    const auto length = static_cast<uint32_t>(c.payload.size());
    // The payload is a TCP segment's, which holds only part of the stream.
    return r.call(data, [&](dissect_context* ctx, const uint8_t* p) {
        print_partial(ctx, {carrier_kind::tcp_segment}, {p, length},
                      [&](pdu_span segment) { bgp_print(ctx, segment); });
    });
}

inline void run_bgp_cases(const std::vector<bgp_case>& cases)
{
    for (const bgp_case& c : cases)
        EXPECT_EQ(run_bgp(c), c.expected) << c.what;
}

// A one-attribute UPDATE and the text of its attribute line, given the text
// that follows the line; the attribute header is printed as the walk prints it.
struct attribute_case {
    const char* what;
    bytes attribute;
    dissect_test::options opts;
    std::string expected; // after the message's header line
};

inline void run_attribute_cases(const std::vector<attribute_case>& cases)
{
    for (const attribute_case& c : cases) {
        const bgp_case whole{c.what, update({}, c.attribute), c.opts,
                             ": BGP" + update_line({}, c.attribute) + c.expected};
        EXPECT_EQ(run_bgp(whole), whole.expected) << c.what;
    }
}

// Calls a printer on bytes of which only `captured` are captured, with the
// protocol name BGP gives its packets.
template <typename Printer>
std::string call_cut(const dissect_test::options& opts, const bytes& data, size_t captured, Printer printer)
{
    dissect_test::runner r(opts);
    bytes cut = data;
    cut.resize(captured);
    return r.call(cut, [&](dissect_context* ctx, const uint8_t* p) {
        ctx->protocol_name = "bgp";
        printer(ctx, p);
    });
}

} // namespace bgp_test
