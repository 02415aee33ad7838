// BER encodings for the SNMP tests: definite lengths, short form below 128.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "tests/support/frames.h"

namespace ber_build
{

using frames::bytes;

inline bytes tlv(uint8_t id, const bytes& content)
{
    bytes out{id};
    size_t n = content.size();
    if (n < 0x80) {
        out.push_back(static_cast<uint8_t>(n));
    } else if (n < 0x100) {
        out.push_back(0x81);
        out.push_back(static_cast<uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

inline bytes seq(std::initializer_list<bytes> items)
{
    return tlv(0x30, frames::concat(items));
}

// Minimal two's-complement content.
inline bytes integer(int64_t v)
{
    bytes content;
    for (;;) {
        content.insert(content.begin(), static_cast<uint8_t>(v & 0xff));
        int64_t rest = v >> 8;
        bool sign = content.front() & 0x80;
        if ((rest == 0 && !sign) || (rest == -1 && sign))
            break;
        v = rest;
    }
    return tlv(0x02, content);
}

inline bytes str(const std::string& s)
{
    return tlv(0x04, frames::text(s));
}

inline bytes null()
{
    return tlv(0x05, {});
}

// Dotted text such as "1.3.6.1.2.1.1.5.0".
inline bytes oid(const std::string& dotted)
{
    std::vector<uint32_t> arcs;
    size_t pos = 0;
    while (pos <= dotted.size()) {
        size_t dot = dotted.find('.', pos);
        if (dot == std::string::npos)
            dot = dotted.size();
        arcs.push_back(static_cast<uint32_t>(std::stoul(dotted.substr(pos, dot - pos))));
        pos = dot + 1;
    }
    std::vector<uint32_t> sub{arcs[0] * 40 + arcs[1]};
    sub.insert(sub.end(), arcs.begin() + 2, arcs.end());
    bytes content;
    for (uint32_t v : sub) {
        bytes chunk{static_cast<uint8_t>(v & 0x7f)};
        for (v >>= 7; v != 0; v >>= 7)
            chunk.insert(chunk.begin(), static_cast<uint8_t>(0x80 | (v & 0x7f)));
        content.insert(content.end(), chunk.begin(), chunk.end());
    }
    return tlv(0x06, content);
}

inline bytes pdu(uint8_t type, std::initializer_list<bytes> items)
{
    return tlv(static_cast<uint8_t>(0xa0 | type), frames::concat(items));
}

inline bytes varbind(const std::string& name, const bytes& value)
{
    return seq({oid(name), value});
}

} // namespace ber_build
