// Builders of OSI network-layer PDUs (CLNP, ES-IS, IS-IS) for the tests of
// the OSI printers. Checksums are computed here, independently of the code
// under test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "dissect/core/dumps.h"
#include "dissect/core/nlpid.h"
#include "tests/dissect/lower/tunnel_test.h"
#include "tests/support/frames.h"

namespace osi_test
{

using frames::bytes;
using frames::concat;
using frames::from_hex;

// The two checksum bytes that make the ISO 8473 checksum over `length` bytes
// of `data` verify, with the field at `offset`.
inline void put_osi_checksum(bytes& data, size_t offset, size_t length)
{
    data[offset] = 0;
    data[offset + 1] = 0;
    int64_t c0 = 0;
    int64_t c1 = 0;
    for (size_t i = 0; i < length; ++i) {
        c0 = (c0 + data[i]) % 255;
        c1 = (c1 + c0) % 255;
    }
    const auto l = static_cast<int64_t>(length);
    const auto k = static_cast<int64_t>(offset);
    int64_t x = ((l - k - 1) * c0 - c1) % 255;
    int64_t y = (c1 - (l - k) * c0) % 255;
    if (x <= 0)
        x += 255;
    if (y <= 0)
        y += 255;
    data[offset] = static_cast<uint8_t>(x);
    data[offset + 1] = static_cast<uint8_t>(y);
}

struct clnp_fields {
    uint8_t type = 28; // Data
    uint8_t flags = 0;
    uint8_t lifetime = 20;
    uint8_t version = 1;
    bytes destination = from_hex("49 0001 1111 1111 1111 00");
    bytes source = from_hex("49 0001 2222 2222 2222 00");
    bytes segmentation;                     // the 6 bytes when flag 0x80 is set
    bytes options;                          // code, length, value...
    std::optional<uint8_t> li;              // else the header length
    std::optional<uint16_t> checksum;       // else computed
    std::optional<uint16_t> segment_length; // else the PDU length
};

inline bytes clnp(const clnp_fields& f, const bytes& data = {})
{
    bytes header = {0x81, 0, f.version, f.lifetime, static_cast<uint8_t>(f.flags | f.type), 0, 0, 0, 0};
    header.push_back(static_cast<uint8_t>(f.destination.size()));
    header.insert(header.end(), f.destination.begin(), f.destination.end());
    header.push_back(static_cast<uint8_t>(f.source.size()));
    header.insert(header.end(), f.source.begin(), f.source.end());
    header.insert(header.end(), f.segmentation.begin(), f.segmentation.end());
    header.insert(header.end(), f.options.begin(), f.options.end());
    header[1] = f.li ? *f.li : static_cast<uint8_t>(header.size());
    const size_t total = header.size() + data.size();
    const uint16_t segment = f.segment_length ? *f.segment_length : static_cast<uint16_t>(total);
    header[5] = static_cast<uint8_t>(segment >> 8);
    header[6] = static_cast<uint8_t>(segment);
    if (f.checksum) {
        header[7] = static_cast<uint8_t>(*f.checksum >> 8);
        header[8] = static_cast<uint8_t>(*f.checksum);
    } else {
        put_osi_checksum(header, 7, header.size());
    }
    return concat({header, data});
}

// An ES-IS PDU: the fixed header, then the body and options as given.
inline bytes esis(uint8_t type, const bytes& body, uint16_t holding_time = 30, std::optional<uint8_t> li = {})
{
    bytes pdu = concat({from_hex("82 00 01 00"),
                        {type},
                        {static_cast<uint8_t>(holding_time >> 8), static_cast<uint8_t>(holding_time)},
                        from_hex("0000"),
                        body});
    pdu[1] = li ? *li : static_cast<uint8_t>(pdu.size());
    put_osi_checksum(pdu, 7, pdu[1] <= pdu.size() ? pdu[1] : pdu.size());
    return pdu;
}

// A TLV or sub-TLV.
inline bytes tlv(uint8_t code, const bytes& value)
{
    return concat({{code, static_cast<uint8_t>(value.size())}, value});
}

inline bytes tlvs(const std::vector<bytes>& parts)
{
    return concat(parts);
}

constexpr uint8_t l1_lan_hello = 15;
constexpr uint8_t l2_lan_hello = 16;
constexpr uint8_t p2p_hello = 17;
constexpr uint8_t l1_lsp = 18;
constexpr uint8_t l2_lsp = 20;
constexpr uint8_t l1_csnp = 24;
constexpr uint8_t l2_csnp = 25;
constexpr uint8_t l1_psnp = 26;
constexpr uint8_t l2_psnp = 27;

// The PDU-type header of each PDU type with the PDU length left at 0.
inline bytes lan_hello_header()
{
    // circuit L1L2, source 1921.6800.1001, holding 30, length, priority 64,
    // LAN ID 1921.6800.1002.01
    return from_hex("03 192168001001 001e 0000 40 19216800100201");
}
inline bytes p2p_hello_header()
{
    return from_hex("02 192168001001 0009 0000 05");
}
inline bytes lsp_header()
{
    // length, lifetime 1199, LSP ID 1921.6800.1001.00-00, seq 5, checksum, L2 IS
    return from_hex("0000 04af 1921680010010000 00000005 0000 03");
}
inline bytes csnp_header()
{
    return from_hex("0000 19216800100100 0000000000000000 ffffffffffffffff");
}
inline bytes psnp_header()
{
    return from_hex("0000 19216800100100");
}

inline size_t pdu_length_offset(uint8_t type)
{
    return type == l1_lan_hello || type == l2_lan_hello || type == p2p_hello ? 9 : 0;
}

struct isis_fields {
    std::optional<uint8_t> li;
    std::optional<uint16_t> pdu_length;
    uint8_t id_length = 0;
    uint8_t max_areas = 0;
    uint8_t version = 1;
    uint8_t pdu_version = 1;
    bool lsp_checksum = true; // computed for LSPs
};

// An IS-IS PDU: the common header, the PDU-type header with its PDU length
// filled in, then the TLVs.
inline bytes isis(uint8_t type, const bytes& type_header, const bytes& tlv_bytes, const isis_fields& f = {})
{
    bytes pdu =
        concat({{0x83, 0, f.version, f.id_length, type, f.pdu_version, 0, f.max_areas}, type_header, tlv_bytes});
    pdu[1] = f.li ? *f.li : static_cast<uint8_t>(8 + type_header.size());
    const size_t at = 8 + pdu_length_offset(type);
    const uint16_t length = f.pdu_length ? *f.pdu_length : static_cast<uint16_t>(pdu.size());
    if (pdu.size() >= at + 2) {
        pdu[at] = static_cast<uint8_t>(length >> 8);
        pdu[at + 1] = static_cast<uint8_t>(length);
    }
    if ((type == l1_lsp || type == l2_lsp) && f.lsp_checksum && pdu.size() >= 27) {
        // Over the PDU from the LSP ID on, the field 12 bytes into it.
        bytes covered(pdu.begin() + 12, pdu.end());
        put_osi_checksum(covered, 12, covered.size());
        pdu[24] = covered[12];
        pdu[25] = covered[13];
    }
    return pdu;
}

// An L2 LSP carrying the TLVs.
inline bytes lsp_with(const bytes& tlv_bytes)
{
    return isis(l2_lsp, lsp_header(), tlv_bytes);
}

using tunnel_test::printer_case;

inline void run_isoclns_cases(const std::vector<printer_case>& cases)
{
    tunnel_test::run_printer_cases(cases, isoclns_print);
}

// What isoclns_print prints for the PDU under the options.
inline std::string isoclns_text(const bytes& pdu, const dissect_test::options& opts = {})
{
    return tunnel_test::inner_text(pdu, isoclns_print, opts);
}

// The hex dump the printers give of these bytes with this indent. Call it
// while no runner lives.
inline std::string dump(const bytes& b, const char* indent)
{
    dissect_test::runner r;
    return r.call(b, [&](dissect_context* ctx, const uint8_t* p) {
        print_hex_dump(ctx, indent, p, static_cast<uint32_t>(b.size()));
    });
}

// The checksum field at `offset` as printed: "0x%04x".
inline std::string hex16(const bytes& b, size_t offset)
{
    char text[8];
    snprintf(text, sizeof text, "0x%02x%02x", b[offset], b[offset + 1]);
    return text;
}

// What the TLVs of an L2 LSP that carries them print, from the first TLV
// line on (the LSP header lines before it are left out); `dropped` bytes at
// the end are not captured.
inline std::string tlv_text(const bytes& tlv_bytes, const dissect_test::options& opts = {.verbose = 1},
                            size_t dropped = 0)
{
    const bytes pdu = lsp_with(tlv_bytes);
    const std::string text = tunnel_test::run_printer({"", pdu, opts, "", {}, pdu.size() - dropped}, isoclns_print);
    const size_t at = text.find("\n\t    ");
    return at == std::string::npos ? "(no TLV line) " + text : text.substr(at);
}

// The line that opens a TLV in the walk.
inline std::string tlv_line(const std::string& name, int code, size_t length)
{
    return "\n\t    " + name + " TLV #" + std::to_string(code) + ", length: " + std::to_string(length);
}

// One TLV decoding case: the TLVs of an L2 LSP and what they print.
struct tlv_case {
    const char* what;
    bytes tlv_bytes;
    std::string expected;
    dissect_test::options opts = {.verbose = 1};
    size_t dropped = 0; // bytes at the end that are not captured
};

inline void run_tlv_cases(const std::vector<tlv_case>& cases)
{
    for (const tlv_case& c : cases)
        EXPECT_EQ(tlv_text(c.tlv_bytes, c.opts, c.dropped), c.expected) << c.what;
}

} // namespace osi_test
