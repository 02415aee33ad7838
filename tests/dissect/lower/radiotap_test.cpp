#include <gtest/gtest.h>

#include "tests/dissect/lower/ieee802_11_test.h"

using dissect_test::options;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using network_frames::hex_dumped;
using pseudo_header_test::be32;
using pseudo_header_test::le16;
using pseudo_header_test::le32;
using pseudo_header_test::le64;
using pseudo_header_test::llc_text;
using namespace wifi_test;

namespace
{

constexpr int dlt_radiotap = 127;
constexpr int dlt_prism = 119;
constexpr int dlt_avs = 163;

// Version, pad, length, the presence words, then the fields as given (the
// caller lays out their alignment).
bytes radiotap(const std::vector<uint32_t>& presence, const bytes& fields)
{
    bytes words;
    for (uint32_t word : presence)
        words = concat({words, le32(word)});
    const auto length = static_cast<uint16_t>(4 + words.size() + fields.size());
    return concat({{0, 0}, le16(length), words, fields});
}

const bytes lab_beacon = beacon(ssid("lab"));
const std::string lab_text = "Beacon (lab) ESS";

bytes with_beacon(const bytes& header)
{
    return concat({header, lab_beacon});
}

} // namespace

TEST(radiotap, fields)
{
    const bytes channel_11b = concat({le16(2437), le16(0x00a0)});
    run_cases({
        {"empty header", {with_beacon(radiotap({0}, {})), dlt_radiotap}, {}, lab_text + "\n"},
        {"TSFT, flags, rate and channel at their alignments",
         {with_beacon(radiotap({0x0f}, concat({le64(1000), {0x02, 0x0b}, channel_11b}))), dlt_radiotap},
         {},
         "1000us tsft short preamble 5.5 Mb/s 2437 MHz 11b " + lab_text + "\n"},
        {"flag words",
         {with_beacon(radiotap({0x02}, {0x4f})), dlt_radiotap},
         {},
         "cfp short preamble wep fragmented bad-fcs " + lab_text + "\n"},
        {"rate 0x82 is an MCS index",
         {with_beacon(radiotap({0x04}, {0x82})), dlt_radiotap},
         {},
         "MCS 2 " + lab_text + "\n"},
        {"rate 0x90", {with_beacon(radiotap({0x04}, {0x90})), dlt_radiotap}, {}, "72.0 Mb/s " + lab_text + "\n"},
        {"signals, powers, antenna and RX flags",
         {with_beacon(radiotap({0x7fe0}, concat({{0xd8, 0xa6}, le16(50), le16(3), {2, 17, 1, 30, 5, 0}, le16(0)}))),
          dlt_radiotap},
         {},
         "-40dBm signal -90dBm noise 50 sq -3 tx power -2dB tx attenuation 17dBm tx power antenna 1 30dB signal "
         "5dB noise " +
             lab_text + "\n"},
        {"FHSS, and A-MPDU status prints nothing",
         {with_beacon(radiotap({0x00100010}, concat({{1, 2, 0, 0}, le32(9), le16(0), {0, 0}}))), dlt_radiotap},
         {},
         "fhset 1 fhpat 2 " + lab_text + "\n"},
        {"channel beside XChannel: only XChannel's",
         {with_beacon(radiotap({0x00040008}, concat({channel_11b, le32(0x100c0), le16(2437), {6, 20}}))), dlt_radiotap},
         {},
         "2437 MHz 11g ht/20 " + lab_text + "\n"},
        {"channel with an MCS field is 11n; MCS 7 short GI",
         {with_beacon(radiotap({0x00080008}, concat({channel_11b, {0x07, 0x04, 7}}))), dlt_radiotap},
         {},
         "2437 MHz 11n 72.2 Mb/s MCS 7 20 MHz short GI " + lab_text + "\n"},
        {"MCS: everything known",
         {with_beacon(radiotap({0x00080000}, {0x3f, 0x39, 15})), dlt_radiotap},
         {},
         "270.0 Mb/s MCS 15 40 MHz long GI greenfield LDPC FEC RX-STBC1 " + lab_text + "\n"},
        {"MCS 77 has no rate",
         {with_beacon(radiotap({0x00080000}, {0x07, 0, 77})), dlt_radiotap},
         {},
         "MCS 77 20 MHz long GI " + lab_text + "\n"},
        {"MCS without bandwidth or GI known has no rate",
         {with_beacon(radiotap({0x00080000}, {0x02, 0, 7})), dlt_radiotap},
         {},
         "MCS 7 " + lab_text + "\n"},
        {"MCS 32 at 20 MHz has no rate",
         {with_beacon(radiotap({0x00080000}, {0x03, 0, 32})), dlt_radiotap},
         {},
         "MCS 32 20 MHz " + lab_text + "\n"},
        {"VHT users, coding, bandwidth 21, GI",
         {with_beacon(radiotap({0x00200000}, concat({le16(0x0044), {0x04, 21, 0x92, 0, 0x11, 0, 0x04, 0}, le16(0)}))),
          dlt_radiotap},
         {},
         "User 0 MCS 9 BCC FEC User 2 MCS 1 LDPC FEC 160 MHz (LUU) short GI " + lab_text + "\n"},
    });
}

TEST(radiotap, channel_flags)
{
    struct row {
        uint16_t frequency;
        uint32_t flags;
        const char* text;
    };
    const std::vector<row> rows = {
        {2437, 0x00a0, "2437 MHz 11b "},
        {2437, 0x00c0, "2437 MHz 11g "},
        {2437, 0x0480, "2437 MHz 11g "},
        {2437, 0x40c0, "2437 MHz 11g/10Mhz "},
        {2437, 0x80c0, "2437 MHz 11g/5Mhz "},
        {5180, 0x0140, "5180 MHz 11a "},
        {5180, 0x4140, "5180 MHz 11a/10Mhz "},
        {5180, 0x8140, "5180 MHz 11a/5Mhz "},
        {5180, 0x0150, "5180 MHz 11a Turbo "},
        {2412, 0x0880, "2412 MHz FHSS "},
        {5180, 0x40140, "5180 MHz 11a ht/40- "},
        {5180, 0x20140, "5180 MHz 11a ht/40+ "},
        {2437, 0, "2437 MHz "},
    };
    std::vector<dissect_test::dissect_case> cases;
    for (const row& r : rows)
        cases.push_back(
            {r.text,
             {with_beacon(radiotap({0x00040000}, concat({le32(r.flags), le16(r.frequency), {1, 20}}))), dlt_radiotap},
             {},
             std::string(r.text) + lab_text + "\n"});
    run_cases(cases);
}

TEST(radiotap, frame_shape_from_flags)
{
    const bytes unknown_llc = frames::from_hex("f4 f4 03 01 02 03 04 05");
    // LLC names the ends of a frame it cannot decode, then it is dumped.
    const std::string llc_line = std::string(a2) + " > " + a1 + " " + llc_text(unknown_llc);
    const bytes data_with_fcs = concat({header24(data(0)), unknown_llc, frames::from_hex("de ad be ef")});
    const bytes qos_padded = concat({header24(data(8)), le16(0), le16(0), snap_ipv4()});
    const std::string ip_line = pseudo_header_test::ip_text(pseudo_header_test::inner_ipv4());
    run_cases({
        {"FCS at the end is never printed",
         {concat({radiotap({0x02}, {0x10}), data_with_fcs}), dlt_radiotap},
         {},
         llc_line + "\n"},
        {"FCS flag learned before an unknown field",
         {concat({radiotap({0x8002}, {0x10}), data_with_fcs}), dlt_radiotap},
         {},
         "[bit 15] " + llc_line + "\n"},
        {"padded 26-byte QoS header is 28",
         {concat({radiotap({0x02}, {0x20}), qos_padded}), dlt_radiotap},
         {},
         ip_line + "\n"},
        {"radiotap and 802.11 headers are link header",
         {with_beacon(radiotap({0x04}, {0x0c})), dlt_radiotap},
         {.hex_dump = 1},
         "6.0 Mb/s " + lab_text + hex_dumped(concat({beacon_fixed(1), ssid("lab")})) + "\n"},
    });
}

TEST(radiotap, walk_limits)
{
    // Vendor namespace: flags, then the vendor field aligned to 2 (OUI,
    // sub-namespace, skip length), then the vendor's bytes, then a rate
    // back in the radiotap namespace.
    auto vendor = [](uint16_t skip) {
        return radiotap({0xc0000002, 0xa0000000, 0x00000004},
                        concat({{0x02, 0}, {0x00, 0x11, 0x22, 0}, le16(skip), {0xee, 0xee, 0x0c}}));
    };
    run_cases({
        {"bit 31 in the last word of the header",
         {with_beacon(radiotap({0x80000000}, {})), dlt_radiotap},
         {},
         " (invalid)\n"},
        {"second word after a plain one starts at bit 32",
         {with_beacon(radiotap({0x80000000, 0x00000001}, {})), dlt_radiotap},
         {},
         "[bit 32] " + lab_text + "\n"},
        {"an unknown bit ends the walk",
         {with_beacon(radiotap({0x8004}, {0x0c, 0})), dlt_radiotap},
         {},
         "6.0 Mb/s [bit 15] " + lab_text + "\n"},
        {"a field past the header length: invalid, not read from the frame, which follows",
         {with_beacon(radiotap({0x01}, {0, 0, 0, 0})), dlt_radiotap},
         {},
         " (invalid)" + lab_text + "\n"},
        {"vendor namespace skipped",
         {with_beacon(vendor(2)), dlt_radiotap},
         {},
         "short preamble 6.0 Mb/s " + lab_text + "\n"},
        {"vendor skip past the header ends the walk",
         {with_beacon(vendor(100)), dlt_radiotap},
         {},
         "short preamble " + lab_text + "\n"},
        {"vendor field that does not fit",
         {with_beacon(radiotap({0xc0000000, 0x00000000}, {0, 0})), dlt_radiotap},
         {},
         " (invalid)" + lab_text + "\n"},
        {"fewer than 8 bytes", {with_beacon({0, 0, 8, 0, 0, 0, 0, 0}), dlt_radiotap, 5}, {}, " [|802.11_radio]\n"},
        {"a 5-byte frame", {{0, 0, 8, 0, 0}, dlt_radiotap}, {}, " (invalid)\n"},
        {"stated length below 8", {with_beacon({0, 0, 4, 0, 0, 0, 0, 0}), dlt_radiotap}, {}, " (invalid)\n"},
        {"stated length past the captured bytes: all of it link header",
         {concat({{0, 0, 0x40, 0}, bytes(26, 0)}), dlt_radiotap, std::nullopt, 100},
         {.hex_dump = 1},
         " [|802.11_radio]\n"},
        {"stated length past the frame's end: all of it link header",
         {concat({{0, 0, 0x40, 0}, bytes(26, 0)}), dlt_radiotap},
         {.hex_dump = 1},
         " (invalid)\n"},
    });
}

TEST(radio_headers, avs_and_prism)
{
    auto avs = [](uint32_t code, uint32_t length) {
        return concat({be32(code), be32(length), bytes(length > 8 ? length - 8 : 0, 0)});
    };
    const bytes prism = concat({be32(0x00000044), bytes(140, 0)});
    const bytes beacon_body = concat({beacon_fixed(1), ssid("lab")});
    run_cases({
        {"AVS header skipped", {with_beacon(avs(0x80211001, 64)), dlt_avs}, {}, lab_text + "\n"},
        {"AVS cut", {with_beacon(avs(0x80211001, 64)), dlt_avs, 40}, {.hex_dump = 1}, " [|802.11_radio_avs]\n"},
        {"AVS length below 8", {with_beacon(avs(0x80211001, 4)), dlt_avs}, {}, " (invalid)\n"},
        {"AVS under 8 bytes", {with_beacon(avs(0x80211001, 64)), dlt_avs, 2}, {}, " [|802.11_radio_avs]\n"},
        {"a 2-byte AVS frame", {{0x80, 0x21}, dlt_avs}, {}, " (invalid)\n"},
        {"Prism header skipped",
         {with_beacon(prism), dlt_prism},
         {.hex_dump = 1},
         lab_text + hex_dumped(beacon_body) + "\n"},
        {"Prism cut at 100 bytes", {with_beacon(prism), dlt_prism, 100}, {.hex_dump = 1}, " [|prism]\n"},
        {"Prism under 4 bytes", {with_beacon(prism), dlt_prism, 3}, {}, " [|prism]\n"},
        {"a 3-byte Prism frame", {{0, 0, 0}, dlt_prism}, {}, " (invalid)\n"},
        {"Prism code for AVS", {with_beacon(avs(0x80211002, 16)), dlt_prism}, {}, lab_text + "\n"},
        {"AVS behind Prism cut", {with_beacon(avs(0x80211001, 16)), dlt_prism, 12}, {}, " [|802.11_radio_avs]\n"},
    });
}
