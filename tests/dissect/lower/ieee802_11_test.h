// 802.11 frames built by hand for the frame, management-body and radio-header
// tests.
#pragma once

#include "tests/dissect/lower/pseudo_header_test.h"

namespace wifi_test
{

using frames::bytes;
using pseudo_header_test::le16;

constexpr const char* a1 = "02:00:00:00:00:01";
constexpr const char* a2 = "02:00:00:00:00:02";
constexpr const char* a3 = "02:00:00:00:00:03";
constexpr const char* a4 = "02:00:00:00:00:04";

inline bytes mac(const char* text)
{
    return frames::mac_address(text);
}

// Frame control, duration, three addresses and sequence control.
inline bytes header24(uint16_t fc, uint16_t duration = 0x2c)
{
    return frames::concat({le16(fc), le16(duration), mac(a1), mac(a2), mac(a3), le16(0x1230)});
}

constexpr uint16_t management(uint32_t subtype)
{
    return static_cast<uint16_t>(subtype << 4);
}

constexpr uint16_t control(uint32_t subtype)
{
    return static_cast<uint16_t>(subtype << 4 | 1 << 2);
}

constexpr uint16_t data(uint32_t subtype)
{
    return static_cast<uint16_t>(subtype << 4 | 2 << 2);
}

inline bytes element(uint8_t id, const bytes& content)
{
    return frames::concat({{id, static_cast<uint8_t>(content.size())}, content});
}

inline bytes ssid(const std::string& name)
{
    return element(0, frames::text(name));
}

// Time stamp, beacon interval 100, capability.
inline bytes beacon_fixed(uint16_t capability)
{
    return frames::concat({bytes(8, 0x11), le16(100), le16(capability)});
}

inline bytes beacon(const bytes& elements, uint16_t capability = 0x0001)
{
    return frames::concat({header24(management(8)), beacon_fixed(capability), elements});
}

// LLC/SNAP with an IPv4 packet behind it.
inline bytes snap_ipv4()
{
    return frames::concat({frames::from_hex("aa aa 03 00 00 00 08 00"), pseudo_header_test::inner_ipv4()});
}

} // namespace wifi_test
