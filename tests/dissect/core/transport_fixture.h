// Runs a transport printer on a segment or datagram that sits behind a real
// IPv4 or IPv6 header in one buffer, as the IP printer hands it over.
//
// TCP connection state lives for the whole process (up to the tables' bound):
// a test that sends ACK-bearing segments uses addresses no other test uses.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dissect/core/ip_demux.h"
#include "dissect/core/pdu_ends.h"
#include "tests/support/dissect_runner.h"
#include "tests/support/frames.h"

namespace transport_test
{

using frames::bytes;

enum class ip_family { v4, v6 };

struct carrier {
    ip_family family = ip_family::v4;
    std::string source; // defaults by family
    std::string destination;
    uint8_t protocol = 0;             // the IP protocol field; 0 means the transport's own
    std::optional<uint16_t> checksum; // else the builder's correct one
    std::optional<size_t> captured;   // transport bytes captured; else all
    std::optional<uint32_t> length;   // IP payload length handed over; else the real one
    bool fragmented = false;
};

using transport_printer =
    std::function<void(dissect_context* ctx, const uint8_t* transport, uint32_t length, const ip_carrier& ip)>;

// What the IP printer hands up for the IPv4 or IPv6 header at ip_header, read
// from its fixed fields.
inline ip_carrier carrier_of(const uint8_t* ip_header, bool fragmented = false)
{
    const auto version = static_cast<uint8_t>(ip_header[0] >> 4);
    if (version == 6)
        return {ip_header, ip_header + 8, ip_header + 24, 6, ip_header[7], ip_header[6], fragmented};
    return {ip_header, ip_header + 12, ip_header + 16, version, ip_header[8], ip_header[9], fragmented};
}

// Hands the payload to print(span) as the IP layer does: a first fragment
// holds only part of what it carries.
template <typename Print> void hand_up(dissect_context* ctx, pdu_span payload, const ip_carrier& ip, Print print)
{
    if (ip.fragmented)
        print_partial(
            ctx,
            {ip.ipv6() ? carrier_kind::ipv6_first_fragment : carrier_kind::ipv4_first_fragment, ip.header, ip.header},
            payload, print);
    else
        print(payload);
}

// The IP packet the carrier describes, whole; *header_length is set.
inline bytes build_packet(const carrier& c, uint8_t transport, const bytes& payload, size_t* header_length)
{
    uint8_t protocol = c.protocol != 0 ? c.protocol : transport;
    if (c.family == ip_family::v4) {
        frames::ipv4_fields ip;
        if (!c.source.empty())
            ip.source = c.source;
        if (!c.destination.empty())
            ip.destination = c.destination;
        ip.protocol = protocol;
        ip.transport_checksum = c.checksum;
        *header_length = 20;
        return frames::ipv4(ip, payload);
    }
    frames::ipv6_fields ip;
    if (!c.source.empty())
        ip.source = c.source;
    if (!c.destination.empty())
        ip.destination = c.destination;
    ip.next_header = protocol;
    ip.transport_checksum = c.checksum;
    *header_length = 40;
    return frames::ipv6(ip, payload);
}

inline std::string run(dissect_test::runner& r, const carrier& c, uint8_t transport, const bytes& payload,
                       const transport_printer& printer)
{
    size_t header_length = 0;
    bytes packet = build_packet(c, transport, payload, &header_length);
    if (c.captured)
        packet.resize(header_length + *c.captured);
    uint32_t length = c.length ? *c.length : static_cast<uint32_t>(payload.size());
    return r.call(packet, [&](dissect_context* ctx, const uint8_t* p) {
        printer(ctx, p + header_length, length, carrier_of(p, c.fragmented));
    });
}

// The correct checksum field of the transport header, checksum at `offset`.
inline uint16_t correct_checksum(const carrier& c, uint8_t transport, const bytes& payload, size_t offset)
{
    carrier plain = c;
    plain.checksum.reset();
    size_t header_length = 0;
    bytes packet = build_packet(plain, transport, payload, &header_length);
    return static_cast<uint16_t>(packet[header_length + offset] << 8 | packet[header_length + offset + 1]);
}

// The same, as the printers show it: four hex digits.
inline std::string correct_checksum_text(const carrier& c, uint8_t transport, const bytes& payload, size_t offset)
{
    char text[8];
    snprintf(text, sizeof text, "%04x", correct_checksum(c, transport, payload, offset));
    return text;
}

// A table row: the carrier, the transport header's fields and payload, the
// options, and the exact text.
template <typename Fields> struct transport_case {
    const char* what;
    carrier ip;
    Fields header;
    bytes payload;
    dissect_test::options opts;
    std::string expected;
};

template <typename Fields>
using transport_text = std::string (*)(dissect_test::runner& r, const carrier& c, const Fields& header,
                                       const bytes& payload);

template <typename Fields> void run_cases(const std::vector<transport_case<Fields>>& cases, transport_text<Fields> text)
{
    for (const transport_case<Fields>& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r(c.opts);
        EXPECT_EQ(text(r, c.ip, c.header, c.payload), c.expected);
    }
}

} // namespace transport_test
