// A set of port numbers built at compile time from a table of rows, so that
// a segment or datagram between two ports no row names skips the row walk.
#pragma once

#include <cstdint>

struct port_set {
    uint64_t words[65536 / 64];

    constexpr void add(uint32_t low, uint32_t high)
    {
        for (uint32_t port = low; port <= high; ++port)
            words[port / 64] |= uint64_t{1} << (port % 64);
    }
    bool has(uint16_t port) const { return (words[port / 64] >> (port % 64) & 1) != 0; }
};
