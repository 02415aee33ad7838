// Small frame pieces and expected-text helpers shared by the Ethernet, LLC,
// ARP and IP tests.
#pragma once

#include <string>

#include "dissect/core/dumps.h"
#include "tests/support/dissect_runner.h"

namespace network_frames
{

using frames::bytes;

constexpr const char* mac1 = "02:00:00:00:00:01";
constexpr const char* mac2 = "02:00:00:00:00:02";

// An Ethernet/IPv4 ARP packet (28 bytes).
inline bytes arp(uint16_t op, const std::string& sender_mac, const std::string& sender_ip,
                 const std::string& target_mac, const std::string& target_ip)
{
    return frames::concat({frames::from_hex("0001 0800 06 04"),
                           {static_cast<uint8_t>(op >> 8), static_cast<uint8_t>(op)},
                           frames::mac_address(sender_mac),
                           frames::ipv4_address(sender_ip),
                           frames::mac_address(target_mac),
                           frames::ipv4_address(target_ip)});
}

inline bytes arp_request()
{
    return arp(1, mac1, "192.0.2.1", "00:00:00:00:00:00", "192.0.2.2");
}

constexpr const char* arp_request_text = "Request who-has 192.0.2.2 tell 192.0.2.1, length 28";

inline bytes filler(size_t n, uint8_t value)
{
    return bytes(n, value);
}

// The text the default printer gives for these bytes, so that a case can
// say exactly which bytes were handed to it. Call it while no runner lives.
inline std::string dumped(const bytes& b)
{
    dissect_test::runner r;
    return r.call(b, [&](dissect_context* ctx, const uint8_t* p) {
        print_hex_ascii_dump(ctx, "\n\t", p, static_cast<uint32_t>(b.size()));
    });
}

// The -x dump of these bytes (as dissect_packet prints it after a packet).
inline std::string hex_dumped(const bytes& b)
{
    dissect_test::runner r;
    return r.call(b, [&](dissect_context* ctx, const uint8_t* p) {
        print_hex_dump(ctx, "\n\t", p, static_cast<uint32_t>(b.size()));
    });
}

} // namespace network_frames
