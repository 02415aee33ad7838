// Builders of ISAKMP messages and a runner that hands them to isakmp_print
// behind an IPv4 header.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "dissect/app/isakmp.h"
#include "dissect/core/context.h"
#include "tests/dissect/core/transport_fixture.h"
#include "tests/support/dissect_runner.h"

namespace isakmp_test
{

using frames::bytes;
using frames::concat;
using frames::from_hex;

using frames::be16;
using frames::be32;

// A payload (or an IKEv2 substructure): next type, flags byte, length, body.
inline bytes payload(uint8_t next, const bytes& body, uint8_t flags = 0)
{
    return concat({{next, flags}, be16(static_cast<uint32_t>(body.size() + 4)), body});
}

// The same with a length field that says what the case wants.
inline bytes payload_with_length(uint8_t next, uint16_t length, const bytes& body)
{
    return concat({{next, 0}, be16(length), body});
}

struct header_fields {
    uint8_t first_payload = 0;
    uint8_t version = 0x10;
    uint8_t exchange = 2;
    uint8_t flags = 0;
    uint32_t message_id = 0;
    bytes initiator = from_hex("aaaaaaaaaaaaaaaa");
    bytes responder = from_hex("0101010101010101");
    std::optional<uint32_t> length; // else the message's size
};

inline bytes message(const header_fields& h, const bytes& payloads)
{
    uint32_t length = h.length ? *h.length : static_cast<uint32_t>(28 + payloads.size());
    return concat({h.initiator,
                   h.responder,
                   {h.first_payload, h.version, h.exchange, h.flags},
                   be32(h.message_id),
                   be32(length),
                   payloads});
}

// An IPv4 header of the addresses given; only its version and addresses are read.
inline bytes ipv4_header(const std::string& source, const std::string& destination)
{
    return concat(
        {from_hex("45000000 00000000 40110000"), frames::ipv4_address(source), frames::ipv4_address(destination)});
}

struct message_case {
    const char* what;
    bytes message;
    std::string expected;
    int verbose = 1;
    std::optional<size_t> captured; // message bytes captured, else all
    std::optional<uint32_t> length; // the UDP payload length, else the message size
    bytes ip_header = ipv4_header("192.0.2.1", "192.0.2.2");
};

inline std::string print_message(const message_case& c)
{
    dissect_test::options o;
    o.verbose = c.verbose;
    dissect_test::runner r(o);
    bytes data = concat({c.ip_header, c.message});
    if (c.captured)
        data.resize(c.ip_header.size() + *c.captured);
    const uint32_t length = c.length ? *c.length : static_cast<uint32_t>(c.message.size());
    const size_t ip_length = c.ip_header.size();
    return r.call(data, [&](dissect_context* ctx, const uint8_t* p) {
        isakmp_print(ctx, {p + ip_length, length}, transport_test::carrier_of(p));
    });
}

inline void run(const std::vector<message_case>& cases)
{
    for (const message_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(print_message(c), c.expected);
    }
}

// "\n", four blanks a level, "(".
inline std::string item(int depth)
{
    return "\n" + std::string(4 * depth, ' ') + "(";
}

} // namespace isakmp_test
