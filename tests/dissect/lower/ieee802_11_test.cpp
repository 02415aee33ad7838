#include "tests/dissect/lower/ieee802_11_test.h"
#include "dissect/core/context.h"
#include "dissect/lower/ieee802_11_internal.h"

#include <gtest/gtest.h>

#include <optional>

using dissect_test::options;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using network_frames::hex_dumped;
using pseudo_header_test::ip_text;
using pseudo_header_test::llc_text;
using namespace wifi_test;

namespace
{

constexpr int dlt_ieee802_11 = 105;

const std::string ends(const char* format_a, const char* x, const char* format_b, const char* y, const char* format_c,
                       const char* z)
{
    return std::string(format_a) + x + format_b + y + format_c + z + " ";
}

// What LLC prints for a header of a SAP nothing decodes, sent between the two
// addresses.
std::string unknown_llc_line(const char* source, const char* destination)
{
    return std::string(source) + " > " + destination + " " + llc_text(frames::from_hex("f4 f4 03 01 02 03 04 05"));
}

// Mesh control: flags, TTL 5, sequence 7, then the extra addresses.
bytes mesh_control(uint8_t flags, const bytes& addresses)
{
    return concat({{flags, 5}, pseudo_header_test::le32(7), addresses});
}

} // namespace

TEST(ieee802_11, data_frames)
{
    const bytes ip = snap_ipv4();
    const std::string ip_line = ip_text(pseudo_header_test::inner_ipv4());
    const bytes unknown_llc = frames::from_hex("f4 f4 03 01 02 03 04 05");
    const bytes four_address = concat({header24(data(0) | 0x0300), mac(a4)});
    const bytes qos_four_address = concat({header24(data(8) | 0x0300), mac(a4), le16(0)});
    const options e{.print_link_header = 1};
    run_cases({
        {"LLC/SNAP body", {concat({header24(data(0)), ip}), dlt_ieee802_11}, {}, ip_line + "\n"},
        {"both DS bits add address 4", {concat({four_address, ip}), dlt_ieee802_11}, {}, ip_line + "\n"},
        {"and QoS 2 more", {concat({qos_four_address, ip}), dlt_ieee802_11}, {}, ip_line + "\n"},
        {"body LLC does not take: named by its ends, then dumped",
         {concat({header24(data(0)), unknown_llc}), dlt_ieee802_11},
         {},
         unknown_llc_line(a2, a1) + "\n"},
        {"from DS: address 3 sent it",
         {concat({header24(data(0) | 0x0200), unknown_llc}), dlt_ieee802_11},
         {},
         unknown_llc_line(a3, a1) + "\n"},
        {"to DS: address 3 receives it",
         {concat({header24(data(0) | 0x0100), unknown_llc}), dlt_ieee802_11},
         {},
         unknown_llc_line(a2, a3) + "\n"},
        {"both DS bits: from address 4 to address 3",
         {concat({four_address, unknown_llc}), dlt_ieee802_11},
         {},
         unknown_llc_line(a4, a3) + "\n"},
        {"null function prints nothing, its 24 bytes are the link header",
         {concat({header24(data(4)), frames::from_hex("77 88")}), dlt_ieee802_11},
         {.hex_dump = 1},
         hex_dumped(frames::from_hex("77 88")) + "\n"},
        {"protected: IV",
         {concat({header24(data(0) | 0x4000), frames::from_hex("56 34 12 c5 99")}), dlt_ieee802_11},
         {},
         "Data IV:123456 Pad 5 KeyID 3\n"},
        {"protected: short IV is padded",
         {concat({header24(data(0) | 0x4000), frames::from_hex("01 00 00 40")}), dlt_ieee802_11},
         {},
         "Data IV:  1 Pad 0 KeyID 1\n"},
        {"protected: IV cut",
         {concat({header24(data(0) | 0x4000), frames::from_hex("01 02 03 40")}), dlt_ieee802_11, 27},
         {},
         "Data [|802.11]\n"},
        {"protected: a body shorter than the IV",
         {concat({header24(data(0) | 0x4000), frames::from_hex("01 02 03")}), dlt_ieee802_11},
         {},
         "Data (invalid)\n"},
        {"-e: no DS bits", {header24(data(4)), dlt_ieee802_11}, e, ends("DA:", a1, " SA:", a2, " BSSID:", a3) + "\n"},
        {"-e: from DS",
         {header24(data(4) | 0x0200), dlt_ieee802_11},
         e,
         ends("DA:", a1, " BSSID:", a2, " SA:", a3) + "\n"},
        {"-e: to DS",
         {header24(data(4) | 0x0100), dlt_ieee802_11},
         e,
         ends("BSSID:", a1, " SA:", a2, " DA:", a3) + "\n"},
        {"-e: both DS bits",
         {concat({header24(data(4) | 0x0300), mac(a4)}), dlt_ieee802_11},
         e,
         std::string("RA:") + a1 + " TA:" + a2 + " DA:" + a3 + " SA:" + a4 + " \n"},
        {"-e: CF-Ack",
         {header24(data(5)), dlt_ieee802_11},
         e,
         "CF Ack " + ends("DA:", a1, " SA:", a2, " BSSID:", a3) + "\n"},
        {"-e: CF-Poll",
         {header24(data(6)), dlt_ieee802_11},
         e,
         "CF Poll " + ends("DA:", a1, " SA:", a2, " BSSID:", a3) + "\n"},
        {"-e: CF-Ack+CF-Poll",
         {header24(data(7)), dlt_ieee802_11},
         e,
         "CF Ack/Poll " + ends("DA:", a1, " SA:", a2, " BSSID:", a3) + "\n"},
        {"-e: QoS null",
         {concat({header24(data(12)), le16(0)}), dlt_ieee802_11},
         e,
         "CF +QoS " + ends("DA:", a1, " SA:", a2, " BSSID:", a3) + "\n"},
        {"-e -v: flag words in their order, then the duration",
         {header24(data(4) | 0xfc00), dlt_ieee802_11},
         {.verbose = 1, .print_link_header = 1},
         "More Data More Fragments Pwr Mgmt Retry Strictly Ordered Protected 44us " +
             ends("DA:", a1, " SA:", a2, " BSSID:", a3) + "\n"},
    });
}

TEST(ieee802_11, control_frames)
{
    const bytes ps_poll = concat({le16(control(10)), le16(0xc001), mac(a1), mac(a2)});
    const bytes rts = concat({le16(control(11)), le16(0x2c), mac(a1), mac(a2)});
    const bytes cts = concat({le16(control(12)), le16(0x2c), mac(a1)});
    const bytes ack = concat({le16(control(13)), le16(0x2c), mac(a1)});
    const bytes ba = concat({le16(control(9)), le16(0x2c), mac(a1), mac(a2)});
    const bytes bar = concat({le16(control(8)), le16(0x2c), mac(a1), mac(a2), le16(5), le16(0x10)});
    const bytes cf_end = concat({le16(control(14)), le16(0x2c), mac(a1), mac(a2)});
    const bytes cf_end_ack = concat({le16(control(15)), le16(0x2c), mac(a1), mac(a2)});
    const bytes wrapper = concat({le16(control(7)), le16(0x2c), mac(a1), mac(a2)});
    const std::string ra = std::string(" RA:") + a1 + " ";
    const options e{.print_link_header = 1};
    const options ev{.verbose = 1, .print_link_header = 1};
    run_cases({
        {"PS-Poll: the raw AID", {ps_poll, dlt_ieee802_11}, {}, "Power Save-Poll AID(c001)\n"},
        {"PS-Poll -e -v: no duration",
         {ps_poll, dlt_ieee802_11},
         ev,
         std::string("BSSID:") + a1 + " TA:" + a2 + " Power Save-Poll AID(c001)\n"},
        {"RTS", {rts, dlt_ieee802_11}, {}, std::string("Request-To-Send TA:") + a2 + " \n"},
        {"RTS -e", {rts, dlt_ieee802_11}, e, std::string("RA:") + a1 + " TA:" + a2 + " Request-To-Send\n"},
        {"CTS", {cts, dlt_ieee802_11}, {}, "Clear-To-Send" + ra + "\n"},
        {"CTS -e -v", {cts, dlt_ieee802_11}, ev, std::string("44us RA:") + a1 + " Clear-To-Send\n"},
        {"ACK", {ack, dlt_ieee802_11}, {}, "Acknowledgment" + ra + "\n"},
        {"BA", {ba, dlt_ieee802_11}, {}, "BA" + ra + "\n"},
        {"BA -e", {ba, dlt_ieee802_11}, e, std::string("RA:") + a1 + " TA:" + a2 + " BA\n"},
        {"BAR", {bar, dlt_ieee802_11}, {}, "BAR" + ra + "TA:" + a2 + " CTL(5) SEQ(16) \n"},
        {"BAR -e", {bar, dlt_ieee802_11}, e, ra + "TA:" + a2 + " CTL(5) SEQ(16) BAR\n"},
        {"CF-End", {cf_end, dlt_ieee802_11}, {}, "CF-End" + ra + "\n"},
        {"CF-End+CF-Ack -e",
         {cf_end_ack, dlt_ieee802_11},
         e,
         std::string("RA:") + a1 + " BSSID:" + a2 + " CF-End+CF-Ack\n"},
        {"Control Wrapper", {wrapper, dlt_ieee802_11}, ev, "44us Control Wrapper\n"},
        {"CTS cut in its header", {cts, dlt_ieee802_11, 8}, {}, " [|802.11]\n"},
    });
}

TEST(ieee802_11, refused_and_cut_frames)
{
    bytes short_data = header24(data(0));
    short_data.resize(20);
    run_cases({
        {"one byte: the marker, all of it link header",
         {header24(data(0)), dlt_ieee802_11, 1},
         {.hex_dump = 1},
         " [|802.11]\n"},
        {"a 1-byte frame, all of it link header", {{0x08}, dlt_ieee802_11}, {.hex_dump = 1}, " (invalid)\n"},
        {"control subtype 3", {header24(control(3)), dlt_ieee802_11}, {}, "unknown 802.11 ctrl frame subtype (3)\n"},
        {"frame type 3", {header24(0x000c), dlt_ieee802_11}, {}, "unknown 802.11 frame type (3)\n"},
        {"data header cut", {concat({header24(data(0)), snap_ipv4()}), dlt_ieee802_11, 20}, {}, " [|802.11]\n"},
        {"data header longer than the frame", {short_data, dlt_ieee802_11}, {}, " (invalid)\n"},
    });
}

TEST(ieee802_11, mesh_control_with_H)
{
    const bytes qos_null = concat({header24(data(12)), le16(0)});
    const bytes qos_data = concat({header24(data(8)), le16(0)});
    const bytes a5 = mac("02:00:00:00:00:05");
    const bytes a6 = mac("02:00:00:00:00:06");
    const std::string ip_line = ip_text(pseudo_header_test::inner_ipv4());
    const std::string address_line = "CF +QoS " + ends("DA:", a1, " SA:", a2, " BSSID:", a3);
    const options he{.print_link_header = 1, .mesh_header_detect = 1};
    const options h{.mesh_header_detect = 1};
    run_cases({
        {"AE 2: addresses 4 and 5",
         {concat({qos_null, mesh_control(0x02, concat({mac(a4), a5}))}), dlt_ieee802_11},
         he,
         std::string("MeshData (AE 2 TTL 5 seq 7 A4:") + a4 + " A5:02:00:00:00:00:05) " + address_line + "\n"},
        {"AE 3: addresses 4 to 6",
         {concat({qos_null, mesh_control(0x03, concat({mac(a4), a5, a6}))}), dlt_ieee802_11},
         he,
         std::string("MeshData (AE 3 TTL 5 seq 7 A4:") + a4 + " A5:02:00:00:00:00:05 A6:02:00:00:00:00:06) " +
             address_line + "\n"},
        {"AE 0 is skipped before LLC",
         {concat({qos_data, mesh_control(0, {}), snap_ipv4()}), dlt_ieee802_11},
         h,
         ip_line + "\n"},
        {"flags above 3 are no mesh control", {concat({qos_data, snap_ipv4()}), dlt_ieee802_11}, h, ip_line + "\n"},
        {"without -H the mesh bytes are LLC's", {concat({qos_data, snap_ipv4()}), dlt_ieee802_11}, {}, ip_line + "\n"},
        {"flags byte not captured",
         {concat({qos_null, mesh_control(0x02, concat({mac(a4), a5}))}), dlt_ieee802_11, 26},
         h,
         " [|802.11]\n"},
        {"a QoS frame with no body holds no mesh control", {qos_null, dlt_ieee802_11}, h, "\n"},
    });
}

// The value the radio-header printers add to the link-header length.
TEST(ieee802_11, header_length_returned)
{
    struct row {
        const char* what;
        bytes frame;
        int pad;
        uint32_t fcs_length;
        uint32_t expected;
        std::string text;
        std::optional<uint32_t> length = std::nullopt; // declared; else the bytes given, whole
    };
    const bytes qos_null = concat({header24(data(12)), le16(0), bytes(6, 0)});
    const bytes unknown_llc = frames::from_hex("f4 f4 03 01 02 03 04 05");
    const std::string fcs_text = unknown_llc_line(a2, a1);
    bytes cut_header = header24(data(0));
    cut_header.resize(20);
    const std::vector<row> rows = {
        {"null function", header24(data(4)), 0, 0, 24, ""},
        {"QoS null, 26 bytes", qos_null, 0, 0, 26, ""},
        {"QoS null padded to 28", qos_null, 1, 0, 28, ""},
        {"four addresses and QoS: 32 with or without pad", concat({header24(data(12) | 0x0300), mac(a4), le16(0)}), 1,
         0, 32, ""},
        {"fewer than 2 bytes: the caplen given", {0x08}, 0, 0, 1, " [|802.11]", 24},
        {"a 1-byte frame: its length", {0x08}, 0, 0, 1, " (invalid)"},
        {"shorter than the FCS", {0x08, 0x00}, 0, 4, 2, " (invalid)"},
        {"unknown type: 0", header24(0x000c), 0, 0, 0, "unknown 802.11 frame type (3)"},
        {"cut header: the header length", cut_header, 0, 0, 24, " [|802.11]", 24},
        {"header longer than the frame: the header length", cut_header, 0, 0, 24, " (invalid)"},
        {"captured FCS is never printed", concat({header24(data(0)), unknown_llc, frames::from_hex("de ad be ef")}), 0,
         4, 24 + 3, fcs_text},
    };
    for (const row& r : rows) {
        dissect_test::runner run;
        uint32_t result = 0;
        const uint32_t n = r.length ? *r.length : static_cast<uint32_t>(r.frame.size());
        std::string text = run.call(r.frame, [&](dissect_context* ctx, const uint8_t* p) {
            result = ieee802_11_print(ctx, {p, n}, r.pad, r.fcs_length);
        });
        EXPECT_EQ(result, r.expected) << r.what;
        EXPECT_EQ(text, r.text) << r.what;
    }
}
