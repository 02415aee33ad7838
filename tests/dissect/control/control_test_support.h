// Frame pieces shared by the layer-2 control protocol tests.
#pragma once

#include "dissect/core/context.h"
#include "tests/dissect/app/app_test_support.h"

namespace control_test
{

using frames::bytes;

// An LLDP-shaped TLV: 7-bit type, 9-bit length (the value's size unless given).
inline bytes lldp_tlv(uint8_t type, const bytes& value, int length = -1)
{
    const uint32_t n = length < 0 ? static_cast<uint32_t>(value.size()) : static_cast<uint32_t>(length);
    const uint32_t header = uint32_t{type} << 9 | (n & 0x1ff);
    return frames::concat({{static_cast<uint8_t>(header >> 8), static_cast<uint8_t>(header)}, value});
}

// An organisation-specific LLDP TLV value: OUI, subtype, information.
inline bytes lldp_org(uint32_t oui, uint8_t subtype, const bytes& information)
{
    return frames::concat(
        {{static_cast<uint8_t>(oui >> 16), static_cast<uint8_t>(oui >> 8), static_cast<uint8_t>(oui), subtype},
         information});
}

using frames::be16;

// A TLV of the Cisco layer-2 protocols: 16-bit type, 16-bit length counting
// the 4 header bytes (unless given), value.
inline bytes cisco_tlv(uint16_t type, const bytes& value, int length = -1)
{
    const uint32_t n = length < 0 ? static_cast<uint32_t>(value.size()) + 4 : static_cast<uint32_t>(length);
    return frames::concat({be16(type), be16(n), value});
}

// An 802.3 frame to the Cisco multicast address with a SNAP header of the
// Cisco OUI and the protocol id.
inline bytes cisco_snap_frame(uint16_t protocol_id, const bytes& payload)
{
    const bytes llc = frames::concat({frames::from_hex("aa aa 03 00000c"), be16(protocol_id), payload});
    return frames::ethernet({.destination = "01:00:0c:cc:cc:cc", .type = static_cast<uint16_t>(llc.size())}, llc);
}

// What print_hex_dump shows of the bytes after the prefix, 16 bytes a line.
inline std::string hex_lines(const std::string& prefix, const bytes& data)
{
    std::string text;
    char buffer[32];
    for (size_t i = 0; i < data.size(); i += 2) {
        if (i % 16 == 0) {
            snprintf(buffer, sizeof buffer, "0x%04zx: ", i);
            text += prefix + buffer;
        }
        if (i + 1 < data.size())
            snprintf(buffer, sizeof buffer, " %02x%02x", data[i], data[i + 1]);
        else
            snprintf(buffer, sizeof buffer, " %02x", data[i]);
        text += buffer;
    }
    return text;
}

// Every capture of the PDU cut short, at -v 0 to 2, prints the whole text or
// ends with the truncation marker: no cut is read past or passed over silently.
inline void expect_cuts_marked(app_test::span_entry print, const bytes& pdu, const std::string& marker)
{
    const auto length = static_cast<uint32_t>(pdu.size());
    auto output = [&](const bytes& captured, int verbose) {
        dissect_test::runner r(app_test::verbosity(verbose));
        return r.call(captured, [&](dissect_context* ctx, const uint8_t* p) { print(ctx, {p, length}); });
    };
    for (int verbose = 0; verbose <= 2; ++verbose) {
        const std::string full = output(pdu, verbose);
        for (size_t n = 0; n < pdu.size(); ++n) {
            const std::string text = output(bytes(pdu.begin(), pdu.begin() + static_cast<std::ptrdiff_t>(n)), verbose);
            const bool marked =
                text.size() >= marker.size() && text.compare(text.size() - marker.size(), marker.size(), marker) == 0;
            EXPECT_TRUE(text == full || marked) << "-v " << verbose << ", " << n << " bytes captured:\n" << text;
        }
    }
}

} // namespace control_test
