#include <gtest/gtest.h>

#include <cstdio>

#include "dissect/app/snmp.h"
#include "dissect/core/context.h"
#include "dissect/core/ip.h"
#include "dissect/core/nlpid.h"
#include "dissect/lower/atm.h"
#include "tests/dissect/lower/serial_link_test.h"

using dissect_test::options;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using serial_link_test::be16;
using serial_link_test::be32;
using serial_link_test::ether_text;
using serial_link_test::inner_ipv4;
using serial_link_test::inner_text;

namespace
{

constexpr int atm_link = 11;
constexpr int cip_link = 19;
constexpr int sunatm_link = 123;

const bytes llc_snap_ipv4 = from_hex("aa aa 03 00 00 00 08 00");

// Remainder of the bits, most significant first, divided by
// x^10 + x^9 + x^5 + x^4 + x + 1.
uint32_t crc10_remainder(const bytes& data)
{
    uint32_t reg = 0;
    for (uint8_t byte : data)
        for (int bit = 7; bit >= 0; --bit) {
            const uint32_t feedback = ((reg >> 9) ^ (byte >> bit)) & 1;
            reg = (reg << 1) & 0x3ff;
            if (feedback)
                reg ^= 0x233;
        }
    return reg;
}

struct oam_cell_fields {
    uint32_t vpi = 0;
    uint32_t vci = 3;
    uint32_t payload_type = 0;
    uint32_t clp = 0;
    uint8_t type = 0x18;  // fault management, loopback
    bytes function_field; // padded with zeros to 45 bytes
};

// 4-byte cell header and the 48-byte OAM payload with a correct CRC-10.
bytes oam_cell(const oam_cell_fields& f)
{
    bytes payload = concat({{f.type}, f.function_field});
    payload.resize(48, 0);
    for (uint32_t crc = 0; crc < 0x400; ++crc) {
        payload[46] = static_cast<uint8_t>(crc >> 8);
        payload[47] = static_cast<uint8_t>(crc);
        if (crc10_remainder(payload) == 0)
            break;
    }
    return concat({be32(f.vpi << 20 | f.vci << 4 | f.payload_type << 1 | f.clp), payload});
}

std::string cksum_text(const bytes& cell, bool correct = true)
{
    char text[64];
    snprintf(text, sizeof text, "\n\tcksum 0x%03x (%scorrect)", (cell[cell.size() - 2] << 8 | cell.back()) & 0x3ff,
             correct ? "" : "in");
    return text;
}

const bytes loopback_field = from_hex("01 de ad be ef 01 02 03 04 05 06 07 08 09 0a 0b 0c"
                                      "11 12 13 14 15 16 17 18 19 1a 1b 1c");

bytes sunatm(uint8_t flags, uint8_t vpi, uint16_t vci, const bytes& payload)
{
    return concat({{flags, vpi}, be16(vci), payload});
}

} // namespace

TEST(atm, llc_link)
{
    const bytes ip4 = inner_ipv4();
    const std::string ip4_text = inner_text(ip4, ip_print);
    bytes driver_header;
    for (uint8_t i = 0; i < 20; ++i)
        driver_header.push_back(i);
    const options e{.print_link_header = 1};
    run_cases({
        {"Cisco NLPID: one header byte, then OSI",
         {from_hex("03 83 01 02"), atm_link},
         {.print_link_header = 1, .hex_dump = 1},
         "CNLPID " + inner_text(from_hex("83 01 02"), isoclns_print, {.print_link_header = 1}) +
             "\n\t0x0000:  8301 02\n"},
        {"LLC/SNAP", {concat({llc_snap_ipv4, ip4}), atm_link}, {}, ip4_text + "\n"},
        {"LLC behind a driver header", {concat({driver_header, llc_snap_ipv4, ip4}), atm_link}, {}, ip4_text + "\n"},
        {"driver header cut under -e",
         {concat({driver_header, llc_snap_ipv4, ip4}), atm_link, 19},
         e,
         "0001020304050607 08090a0b0c0d0e0f  [|atm]\n"},
        {"driver header cut", {concat({driver_header, llc_snap_ipv4, ip4}), atm_link, 4}, {}, " [|atm]\n"},
        {"a frame shorter than its driver header", {from_hex("11 22 33 44"), atm_link}, {}, " (invalid)\n"},
        {"LLC payload not decoded: the captured bytes are dumped",
         {from_hex("aa aa 03 12 34 56 00 01 61"), atm_link},
         {},
         "SNAP, oui Unknown (0x123456), pid Unknown (0x0001), length 1: "
         "\n\t0x0000:  aaaa 0312 3456 0001 61                   ....4V..a\n"},
        {"... under -x only the bytes after the 8-byte LLC header",
         {from_hex("aa aa 03 12 34 56 00 01 61"), atm_link},
         {.hex_dump = 1},
         "SNAP, oui Unknown (0x123456), pid Unknown (0x0001), length 1: \n\t0x0000:  61\n"},
    });
}

TEST(atm, classical_ip)
{
    const bytes ip4 = inner_ipv4();
    const std::string ip4_text = inner_text(ip4, ip_print);
    const options e{.print_link_header = 1};
    run_cases({
        {"bare IPv4", {ip4, cip_link}, {}, ip4_text + "\n"},
        {"bare IPv4 under -e",
         {ip4, cip_link},
         e,
         std::to_string(ip4.size()) + ": " + inner_text(ip4, ip_print, e) + "\n"},
        {"LLC/SNAP", {concat({llc_snap_ipv4, ip4}), cip_link}, {}, ip4_text + "\n"},
        {"fewer than 6 bytes",
         {concat({llc_snap_ipv4, ip4}), cip_link, 5},
         e,
         std::to_string(llc_snap_ipv4.size() + ip4.size()) + ":  [|cip]\n"},
        {"a 5-byte frame", {from_hex("aa aa 03 00 00"), cip_link}, e, "5:  (invalid)\n"},
    });
}

TEST(atm, sunatm_channels)
{
    const bytes ip4 = inner_ipv4();
    const bytes setup = from_hex("09 03 00 00 01 05");
    const bytes ilmi = from_hex("30 00");
    const bytes ether = frames::ethernet({.type = 0x0800}, ip4);
    const options e{.print_link_header = 1};
    run_cases({
        {"Q.2931 setup", {sunatm(0x02, 0, 5, setup), sunatm_link}, {}, "Q.2931:Setup CALL_REF:0x000001\n"},
        {"Q.2931 under -e, received",
         {sunatm(0x02, 0, 5, setup), sunatm_link},
         e,
         "Rx: VPI:0 VCI:5 Q.2931:Setup CALL_REF:0x000001\n"},
        {"sent under -e",
         {sunatm(0x82, 0, 5, from_hex("09 03 12 34 56 99")), sunatm_link},
         e,
         "Tx: VPI:0 VCI:5 Q.2931:msgtype#153 CALL_REF:0x123456\n"},
        {"SSCOP", {sunatm(0x02, 0, 5, from_hex("07")), sunatm_link}, {}, "SSCOP, proto 7 \n"},
        {"signalling message cut", {sunatm(0x02, 0, 5, setup), sunatm_link, 8}, {}, "Q.2931 [|atm]\n"},
        {"signalling message too short",
         {sunatm(0x02, 0, 5, from_hex("09 03 00 00")), sunatm_link},
         {},
         "Q.2931 (invalid)\n"},
        {"broadcast signalling", {sunatm(0x02, 0, 2, ip4), sunatm_link}, {}, "broadcast sig: \n"},
        {"meta-signalling", {sunatm(0x02, 0, 1, ip4), sunatm_link}, {}, "meta: \n"},
        {"ILMI",
         {sunatm(0x02, 0, 16, ilmi), sunatm_link},
         {},
         "ilmi: " +
             inner_text(ilmi,
                        [](dissect_context* ctx, const uint8_t* p, uint32_t n) {
                            snmp_print(ctx, {p, n});
                        }) +
             "\n"},
        {"LLC on another channel",
         {sunatm(0x02, 1, 5, concat({llc_snap_ipv4, ip4})), sunatm_link},
         {},
         inner_text(ip4, ip_print) + "\n"},
        {"LE control frame",
         {sunatm(0x01, 0, 32, from_hex("ff 00 01 01 00 01")), sunatm_link},
         {},
         "lec: proto 1 vers 1 configure request\n"},
        {"LE control frame, unknown opcode",
         {sunatm(0x01, 0, 32, from_hex("ff 00 02 0a 02 00")), sunatm_link},
         {},
         "lec: proto 2 vers a opcode-#512\n"},
        {"LE data frame",
         {sunatm(0x01, 0, 32, concat({from_hex("00 1f"), ether})), sunatm_link},
         {},
         "lecid:1f " + ether_text(ether) + "\n"},
        {"LE header cut", {sunatm(0x01, 0, 32, concat({from_hex("00 1f"), ether})), sunatm_link, 5}, {}, " [|lane]\n"},
        {"pseudo-header cut", {sunatm(0x02, 0, 5, setup), sunatm_link, 3}, {}, " [|sunatm]\n"},
        {"a frame shorter than the pseudo-header", {from_hex("02 00 00"), sunatm_link}, {}, " (invalid)\n"},
    });
}

TEST(atm, oam_cells)
{
    const options v{.verbose = 1};
    const bytes loopback = oam_cell({.function_field = loopback_field});
    const std::string loopback_head =
        "OAM F4 (segment), vpi 0, vci 3, payload [ user data, uncongested, SDU 0 ], clp 0, length 53";
    const std::string loopback_body = "\n\tcell-type Fault Management (1), func-type Loopback (8)"
                                      "\n\tLoopback-Indicator Request, Correlation-Tag 0xdeadbeef"
                                      "\n\tLocation-ID 0102 0304 0506 0708 090a 0b0c "
                                      "\n\tSource-ID   1112 1314 1516 1718 191a 1b1c ";
    bytes flipped = loopback;
    flipped[44] ^= 0x04; // in the unused part of the function field
    const bytes ais = oam_cell({.vci = 4,
                                .type = 0x10,
                                .function_field = from_hex("6a 00 01 00 02 00 03 00 04 "
                                                           "00 05 00 06 00 07 00 08")});
    // One leading byte comes before the cell on the SunATM channel.
    auto on_f4 = [](uint16_t vci, const bytes& cell) { return sunatm(0x02, 0, vci, concat({{0x00}, cell})); };
    run_cases({
        {"loopback without -v", {on_f4(3, loopback), sunatm_link}, {}, loopback_head + "\n"},
        {"loopback", {on_f4(3, loopback), sunatm_link}, v, loopback_head + loopback_body + cksum_text(loopback) + "\n"},
        {"one flipped bit",
         {on_f4(3, flipped), sunatm_link},
         v,
         loopback_head + loopback_body + cksum_text(flipped, false) + "\n"},
        {"AIS on the end-to-end F4 channel",
         {on_f4(4, ais), sunatm_link},
         v,
         "OAM F4 (end), vpi 0, vci 4, payload [ user data, uncongested, SDU 0 ], clp 0, length 53"
         "\n\tcell-type Fault Management (1), func-type AIS (0)\n\tFailure-type 0x6a"
         "\n\tLocation-ID 0001 0002 0003 0004 0005 0006 0007 0008 " +
             cksum_text(ais) + "\n"},
        {"loopback field cut",
         {on_f4(3, loopback), sunatm_link, 4 + 1 + 4 + 40},
         v,
         loopback_head + "\n\tcell-type Fault Management (1), func-type Loopback (8) [|oam]\n"},
        {"CRC cut after an undecoded function",
         {on_f4(3, oam_cell({.type = 0x14})), sunatm_link, 4 + 1 + 4 + 47},
         v,
         loopback_head + "\n\tcell-type Fault Management (1), func-type Continuity Check (4) [|oam]\n"},
    });

    struct direct_case {
        const char* what;
        bytes cell;
        std::string expected;
    };
    const bytes system_management = oam_cell({.vpi = 1, .vci = 32, .payload_type = 5, .clp = 1, .type = 0xf3});
    const bytes backward = oam_cell({.vpi = 255, .vci = 65535, .payload_type = 7, .type = 0x21});
    const bytes activate = oam_cell({.vci = 40, .payload_type = 4, .type = 0x85});
    const direct_case cases[] = {
        {"cell type without function names", system_management,
         "OAM F5, vpi 1, vci 32, payload [ VCC OAM F5 flow end-to-end ], clp 1, length 52"
         "\n\tcell-type System Management (15), func-type unknown (3)" +
             cksum_text(system_management)},
        {"performance management, unknown payload type", backward,
         "OAM F5, vpi 255, vci 65535, payload [ Unknown ], clp 0, length 52"
         "\n\tcell-type Performance Management (2), func-type Backward Reporting (1)" +
             cksum_text(backward)},
        {"function type not in its table", activate,
         "OAM F5, vpi 0, vci 40, payload [ VCC OAM F5 flow segment ], clp 0, length 52"
         "\n\tcell-type activate/deactivate (8), func-type none (5)" +
             cksum_text(activate)},
    };
    for (const direct_case& c : cases) {
        dissect_test::runner r(v);
        const std::string text = r.call(c.cell, [&](dissect_context* ctx, const uint8_t* p) {
            oam_print(ctx, {p, static_cast<uint32_t>(c.cell.size())}, 0);
        });
        EXPECT_EQ(text, c.expected) << c.what;
    }
}
