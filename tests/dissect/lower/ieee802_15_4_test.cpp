#include <gtest/gtest.h>

#include "dissect/core/span.h"
#include "dissect/lower/ieee802_15_4_internal.h"
#include "dissect/lower/zep.h"
#include "tests/support/dissect_runner.h"

using dissect_test::options;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

// Reflected CRCs with initial value 0 and no final inversion, bit by bit.
bytes with_crc16(const bytes& frame)
{
    uint16_t crc = 0;
    for (uint8_t b : frame) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
    }
    return concat({frame, {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)}});
}

bytes with_crc32(const bytes& frame)
{
    uint32_t crc = 0;
    for (uint8_t b : frame) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    return concat({frame,
                   {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc >> 16),
                    static_cast<uint8_t>(crc >> 24)}});
}

std::string dump(const bytes& data)
{
    dissect_test::runner r;
    return r.call(data, [&](dissect_context* ctx, const uint8_t* p) {
        ctx->default_print(ctx, p, static_cast<uint32_t>(data.size()));
    });
}

// The result a case keeps when the printer unwound before returning.
constexpr int unwound = -99;

struct printer_case {
    const char* what;
    bytes data;
    int verbose;
    std::string expected;
    int result;
};

// Runs a (ctx, p, length) -> int printer over a table of cases.
template <typename Printer> void run_printer_cases(const std::vector<printer_case>& cases, Printer printer)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r(options{.verbose = c.verbose});
        int result = unwound;
        std::string text = r.call(c.data, [&](dissect_context* ctx, const uint8_t* p) {
            result = printer(ctx, p, static_cast<uint32_t>(c.data.size()));
        });
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(result, c.result);
    }
}

const bytes data_frame = from_hex("61 88 12 cd ab 34 12 78 56 de ad");
const char* const extended = "08:07:06:05:04:03:02:01";

} // namespace

TEST(ieee802_15_4, crc_check_values)
{
    dissect_test::runner r;
    const bytes digits = frames::text("123456789");
    r.call(digits, [](dissect_context* ctx, const uint8_t* p) {
        EXPECT_EQ(ieee802_15_4_fcs16(ctx, {p, 9}), 0x2189);
        EXPECT_EQ(ieee802_15_4_fcs32(ctx, {p, 9}), 0x2dfd2d88u);
    });
}

TEST(ieee802_15_4, frames)
{
    const std::string payload = dump(from_hex("de ad"));
    const std::string nothing = dump({});
    run_printer_cases(
        {
            {"data, CRC-16, -vvv", with_crc16(data_frame), 3,
             "IEEE 802.15.4 Data packet v0 AR, PAN ID Compression, seq 12 abcd:1234 < -:5678 FCS 76aa " + payload, 1},
            {"data, wrong FCS is dumped", concat({data_frame, from_hex("aa 77")}), 3,
             "IEEE 802.15.4 Data packet v0 AR, PAN ID Compression, seq 12 abcd:1234 < -:5678 "
             "wrong FCS 77aa vs 76aa (assume no FCS stored) " +
                 dump(from_hex("de ad aa 77")),
             1},
            {"data, CRC-32 wins", with_crc32(data_frame), 3,
             "IEEE 802.15.4 Data packet v0 AR, PAN ID Compression, seq 12 abcd:1234 < -:5678 FCS b61cd364 " + payload,
             1},
            {"data, quiet verbosity", with_crc16(data_frame), 0,
             "IEEE 802.15.4 Data packet v0 abcd:1234 < -:5678 " + payload, 1},
            {"one byte", from_hex("61"), 0, " [|802.15.4]", 1},
            {"v2, short dst, extended src", from_hex("01 e8 01 22 00 01 00 01 02 03 04 05 06 07 08"), 1,
             std::string("IEEE 802.15.4 Data packet v2 seq 01 0022:0001 < -:") + extended + " " + nothing, 1},
            {"v1 compression, no source", from_hex("41 18 05 34 12 78 56"), 1,
             "IEEE 802.15.4 Data packet v1 seq 05 [ERROR: PAN ID Compression != 0, and only one address with "
             "frame version < 2]1234:5678 < -:none " +
                 nothing,
             1},
            {"sequence suppressed on v0", from_hex("01 01 aa bb cc"), 1,
             "IEEE 802.15.4 Data packet v0 [ERROR: Sequence number suppressed on frames where version < 2]"
             "seq suppressed -:none < -:none " +
                 dump(from_hex("aa bb cc")),
             1},
            {"header ends in the sequence number", from_hex("01 88"), 0, "IEEE 802.15.4 Data packet v0  [|802.15.4]",
             0},
            {"invalid source mode", from_hex("01 40 01"), 0,
             "IEEE 802.15.4 Data packet v0 [ERROR: Invalid src address mode]", 0},
            {"truncated before dst_pan", from_hex("01 08 01 34"), 0,
             "IEEE 802.15.4 Data packet v0 [ERROR: Truncated before dst_pan]", 0},
            {"reserved type", from_hex("04 00 01"), 3, "IEEE 802.15.4 Reserved packet ", 0},
            {"security 5, key mode 1, encrypted payload IEs",
             with_crc16(from_hex("09 2a 07 ef be 01 00 0d 04 03 02 01 09 00 3f 11 22 a1 a2 a3 a4")), 3,
             "IEEE 802.15.4 Data packet v2 Security Enabled, IE present, seq 07 beef:0001 < -:none "
             "\n\tSecurity Level 5, Key Id Mode 1, Frame Counter 0x01020304 KeyIndex 0x09, "
             "\n\tHeader Termination 1 IE [] Payload IEs present, but encrypted, cannot print "
             "\n\tMIC a1a2a3a4 FCS 6e53 " +
                 dump(from_hex("11 22")),
             1},
            {"beacon, GTS list cut", from_hex("00 80 01 34 12 00 00 f1 c0 02 01 02 03 04"), 1,
             "IEEE 802.15.4 Beacon packet v0 seq 01 -:none < 1234:0000 "
             "\n\tBeacon order = 1, Superframe order = 15, Final CAP Slot = 0, PAN Coordinator, Association Permit"
             " [ERROR: Truncated GTS Info List]",
             1},
            {"beacon, GTS and pending lists",
             from_hex("00 80 01 34 12 00 00 f1 10 01 01 aa bb 23 11 cd ab 01 02 03 04 05 06 07 08"), 2,
             "IEEE 802.15.4 Beacon packet v0 seq 01 -:none < 1234:0000 "
             "\n\tBeacon order = 1, Superframe order = 15, Final CAP Slot = 0, BLE enabled"
             "GTS Descriptor Count = 1, GTS Directions Mask = 01, [ [ bbaa, Start slot = 3, Length = 2 ] ]"
             "\n\tPending address list, # short addresses = 1, # extended addresses = 1"
             ", Short address list = [ abcd ], Extended address list = [ " +
                 std::string(extended) + " ]" + nothing,
             1},
            {"association request", from_hex("63 c8 33 ff ff 00 00 01 02 03 04 05 06 07 08 01 8e"), 0,
             std::string("IEEE 802.15.4 Command packet v0 ffff:0000 < -:") + extended +
                 " Command ID = Association Request command FFD, AC powered, Receiver on when idle, "
                 "Allocate address, " +
                 nothing,
             1},
            {"reserved command ID", from_hex("23 08 01 34 12 78 56 40"), 0,
             "IEEE 802.15.4 Command packet v0 1234:5678 < -:none Command ID = Reserved 0x40 " + nothing, 1},
            {"multipurpose, short control", from_hex("25 44 34 12"), 1,
             "IEEE 802.15.4 Multipurpose packet seq 44 -:1234 <  -:none " + nothing, 1},
            {"multipurpose, long control", with_crc16(from_hex("bd 11 09 cd ab 01 02 03 04 05 06 07 08 02 01")), 3,
             std::string("IEEE 802.15.4 Multipurpose packet v1 PAN ID Present, seq 09 abcd:") + extended +
                 " <  -:0102 FCS ee08 " + nothing,
             1},
        },
        [](dissect_context* ctx, const uint8_t* p, uint32_t length) {
            return static_cast<int>(ieee802_15_4_print(ctx, {p, length}));
        });
}

TEST(ieee802_15_4, link_types)
{
    run_cases({
        {"one byte, with FCS", {from_hex("61 88"), 195, 1}, {}, " [|802.15.4]\n"},
        {"a 1-byte frame, with FCS", {from_hex("61"), 195}, {}, " (invalid)\n"},
        // The sequence number is not read from the check sequence.
        {"frame control and a matching FCS, -v",
         {with_crc16(from_hex("61 88")), 195},
         {.verbose = 1},
         "IEEE 802.15.4 Data packet v0  (invalid)\n"},
        {"data, without FCS",
         {data_frame, 230},
         {},
         "IEEE 802.15.4 Data packet v0 abcd:1234 < -:5678 " + dump(from_hex("de ad")) + "\n"},
        {"TAP, empty frame", {from_hex("00 00 04 00"), 283}, {}, " (invalid)\n"},
        {"TAP, wrong version", {from_hex("01 00 04 00 61 88"), 283}, {}, " (invalid)\n"},
        {"TAP, short header length", {from_hex("00 00 03 00 61 88"), 283}, {}, " (invalid)\n"},
        {"TAP, header cut",
         {concat({from_hex("00 00 10 00"), bytes(12, 0), data_frame}), 283, 6},
         {},
         " [|802.15.4_tap]\n"},
        {"TAP, header longer than the frame", {from_hex("00 00 10 00 61 88"), 283}, {}, " (invalid)\n"},
        {"TAP, frame",
         {concat({from_hex("00 00 08 00 01 00 02 00"), data_frame}), 283},
         {},
         "IEEE 802.15.4 Data packet v0 abcd:1234 < -:5678 " + dump(from_hex("de ad")) + "\n"},
    });
}

TEST(ieee802_15_4, command_bodies)
{
    const auto body = [](uint8_t command) {
        return [command](dissect_context* ctx, const uint8_t* p, uint32_t length) {
            pdu_span s{p, length};
            return ieee802_15_4_command_body_print(ctx, command, &s) ? static_cast<int>(length - s.left) : -1;
        };
    };
    run_printer_cases(
        {{"realignment without page", from_hex("cd ab 01 00 0b 02 00"), 0,
          "Pan ID = 0xabcd, Coordinator short address = 0001, Channel Number = 11, "
          "Short address = 0002",
          7},
         {"realignment with page", from_hex("cd ab 01 00 0b 02 00 02"), 0,
          "Pan ID = 0xabcd, Coordinator short address = 0001, Channel Number = 11, page = 2, "
          "Short address = 0002",
          8},
         {"realignment wrong length", from_hex("cd ab"), 0, "Invalid Coordinator Realignment command length", -1}},
        body(8));
    // The page is read before the short address ahead of it is printed.
    const auto body_of_8 = [](dissect_context* ctx, const uint8_t* p, uint32_t) {
        pdu_span s{p, 8};
        return ieee802_15_4_command_body_print(ctx, 8, &s) ? 8 : -1;
    };
    run_printer_cases({{"realignment, page not captured", from_hex("cd ab 01 00 0b 02 00"), 0,
                        "Pan ID = 0xabcd, Coordinator short address = 0001 [|]", unwound}},
                      body_of_8);
    run_printer_cases({{"reason 5", from_hex("05"), 0, "Reason = 0x05", 1},
                       {"reason 1", from_hex("01"), 0, "Reason = The coordinator wishes the device to leave PAN", 1}},
                      body(3));
    run_printer_cases({{"response", from_hex("34 12 80"), 0, "Short address = 1234, Fast association successful", 3},
                       {"status", from_hex("34 12 07"), 0, "Short address = 1234, Status = 0x07", 3}},
                      body(2));
    run_printer_cases({{"GTS", from_hex("33"), 0, "GTS Length = 3, Receive-only GTS, GTS allocation", 1}}, body(9));
    run_printer_cases({{"data request", from_hex("aa"), 0, "", 0}}, body(4));
    run_printer_cases({{"other", from_hex("aa bb"), 0, "Command Data = aa bb ", 0}}, body(20));
}

TEST(ieee802_15_4, header_ies)
{
    bool payload_ies = false;
    const auto walk = [&](dissect_context* ctx, const uint8_t* p, uint32_t length) {
        payload_ies = false;
        pdu_span s{p, length};
        return ieee802_15_4_header_ies_print(ctx, &s, &payload_ies) ? static_cast<int>(length - s.left) : -1;
    };
    run_printer_cases(
        {
            {"time correction, -vvvv", from_hex("02 0f ff 8f"), 4,
             "\n\tTime Correction IE [ length = 2, Negative Ack time correction = -1, ] ", 4},
            {"time correction as bytes", from_hex("02 0f ff 8f"), 1,
             "\n\tTime Correction IE [ length = 2, IE Data = ff 8f ] ", 4},
            {"termination 2 stops the list", from_hex("80 3f aa bb"), 4, "\n\tHeader Termination 2 IE [] ", 2},
            {"reserved element ID", from_hex("01 40 5a"), 4, "Reserved Element ID 80, length = 1 IE Data = 5a ] ", 3},
            {"CSL", from_hex("04 0d 10 00 20 00 00 3f"), 4,
             "\n\tLE CSL IE [ length = 4, CSL Phase = 16, CSL Period = 32] \n\tHeader Termination 1 IE [] ", 8},
            {"CSL wrong length", from_hex("05 0d 10 00 20 00 30"), 4,
             "\n\tLE CSL IE [ length = 5, CSL Phase = 16, CSL Period = 32 [ERROR: CSL IE length wrong]] ", 7},
            {"vendor", from_hex("05 00 00 12 4b 01 02"), 4,
             "\n\tVendor Specific Header IE [ length = 5, OUI = 0x00124b, Data = 01 02 ] ", 7},
            {"RIT", from_hex("84 0d 01 02 03 00"), 4,
             "\n\tLE RIT IE [ length = 4, Time to First Listen = 1, # of Repeat Listen = 2, "
             "Repeat Listen Interval = 3] ",
             6},
            {"DSME PAN descriptor cut", from_hex("04 0e 11 00 00 05"), 4,
             "\n\tDSME PAN descriptor IE [ length = 4, \n\tBeacon order = 1, Superframe order = 1, Final CAP Slot = 0"
             "\n\tPending address list, # short addresses = 0, # extended addresses = 0"
             "Multi-superframe Order = 5, Channel adaptation mode"
             " [ERROR: Truncated before Time synchronization specification]] ",
             6},
            {"extended DSME PAN descriptor, hopping sequence included",
             from_hex("9d 10 11 00 00 05 15 01 00 00 00 00 00 02 00 03 00 01 00 aa 04 06 07 00 01 bb 02 0b 00 0c 00"),
             4,
             "\n\tExtended DSME PAN descriptor IE [ length = 29, "
             "\n\tBeacon order = 1, Superframe order = 1, Final CAP Slot = 0"
             "\n\tPending address list, # short addresses = 0, # extended addresses = 0"
             "Multi-superframe Order = 5, Channel hopping mode, CAP reduction enabled, Hopping Sequence Present"
             "Beacon timestamp = 1, offset = 2SD Index = 3, Bitmap len = 1,  SD Bitmap = aa "
             "Hopping Seq ID = 4, PAN Coordinator BSN = 6, Channel offset = 7, Bitmap length = 1, "
             " Channel offset bitmap = bb Hopping Seq length = 2 [ 0b 0c ]] ",
             31},
            {"extended DSME PAN descriptor cut before its superframe field", from_hex("84 10 11 00 00 05"), 4,
             "\n\tExtended DSME PAN descriptor IE [ length = 4, \n\tBeacon order = 1, Superframe order = 1, "
             "Final CAP Slot = 0\n\tPending address list, # short addresses = 0, # extended addresses = 0"
             "[ERROR: Truncated before DSME Superframe Specification]] ",
             6},
            {"DSME PAN descriptor cut before channel hopping",
             from_hex("10 0e 11 00 00 05 01 00 00 00 00 00 02 00 03 00 00 00"), 4,
             "\n\tDSME PAN descriptor IE [ length = 16, \n\tBeacon order = 1, Superframe order = 1, "
             "Final CAP Slot = 0\n\tPending address list, # short addresses = 0, # extended addresses = 0"
             "Multi-superframe Order = 5, Channel adaptation modeBeacon timestamp = 1, offset = 2"
             "SD Index = 3, Bitmap len = 0,  SD Bitmap =  [ERROR: Truncated before Channel hopping specification]] ",
             18},
            {"simplified superframe and GTS names", from_hex("80 11 00 12"), 4,
             "\n\tSimplified Superframe Specification IE [] \n\tSimplified GTS Specification IE [] ", 4},
            {"type bit", from_hex("80 bf"), 1, "[ERROR: Header IE with type 1] \n\tHeader Termination 2 IE [] ", 2},
            {"item cut", from_hex("05 0d 10 00"), 4, "\n\tLE CSL IE [ length = 5, [ERROR: Truncated IE data]", -1},
            {"descriptor cut", from_hex("05"), 4, "[ERROR: Truncated header IE]", -1},
        },
        walk);

    dissect_test::runner r;
    r.call(from_hex("00 3f 01 02"), [&](dissect_context* ctx, const uint8_t* p) { EXPECT_EQ(walk(ctx, p, 4), 2); });
    EXPECT_TRUE(payload_ies);
}

TEST(ieee802_15_4, payload_ies)
{
    // TSCH timeslot of 27 bytes: twelve values, the last two 24 bits wide.
    const bytes timeslot = from_hex("1b 1c 01 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0a 00"
                                    " 01 00 01 10 27 00");
    const std::string timeslot_text =
        "\n\t\tTSCH Timeslot IE [ length = 27, Time slot ID = 1, CCA Offset = 1, CCA = 2, TX Offset = 3, "
        "RX Offset = 4, RX Ack Delay = 5, TX Ack Delay = 6, RX Wait = 7, Ack Wait = 8, RX TX = 9, Max Ack = 10, "
        "Max TX = 65537, Time slot Length = 10000 ] ";
    run_printer_cases(
        {
            {"MLME timeslot, -vvvv", concat({from_hex("1d 88"), timeslot}), 4,
             "\n\tMLME IE [ length = 29, " + timeslot_text + "]\n\t", 31},
            {"MLME sub-IE as bytes at -vvv", from_hex("04 88 01 1c 07 00 00 f8"), 3,
             "\n\tMLME IE [ length = 4, IE Data = 01 1c 07 00 ]\n\t\n\tList termination []\n\t", 8},
            {"MLME sub-IEs at -vvvv", from_hex("0d 88 01 1c 07 06 1a 01 02 03 04 05 09 00 c8"), 4,
             "\n\tMLME IE [ length = 13, \n\t\tTSCH Timeslot IE [ length = 1, Time slot ID = 7 ] "
             "\n\t\tTSCH Synchronization IE [ length = 6, ASN = 0504030201, Join Metric = 9 ] "
             "\n\t\tChannel Hopping IE [ length = 0, ] ]\n\t",
             15},
            {"short TSCH synchronization not read from the next sub-IE", from_hex("08 88 03 1a 01 02 03 01 1c 07"), 4,
             "\n\tMLME IE [ length = 8, \n\t\tTSCH Synchronization IE [ length = 3, [ERROR: Length != 6]] "
             "\n\t\tTSCH Timeslot IE [ length = 1, Time slot ID = 7 ] ]\n\t",
             10},
            {"coexistence and TMCTP names", from_hex("04 88 00 21 00 35"), 4,
             "\n\tMLME IE [ length = 4, \n\t\tCoexistence Specification IE [ length = 0, ] "
             "\n\t\tTMCTP Specification IE [ length = 0, ] ]\n\t",
             6},
            {"slotframe and link", from_hex("0c 88 0a 1b 01 00 65 00 01 01 00 02 00 09"), 4,
             "\n\tMLME IE [ length = 12, \n\t\tTSCH Slotframe and Link IE [ length = 10, Slotframes = 1 "
             "\n\t\t\t[ Handle 0, size = 101, links = 1 "
             "\n\t\t\t\t[ Timeslot =  1, Offset = 2, Options = TX Timekeeping ] ] ] ]\n\t",
             14},
            {"slotframe whose second link the element cuts",
             from_hex("0f 88 0d 1b 01 01 10 00 02 01 00 02 00 1f 03 00 04"), 4,
             "\n\tMLME IE [ length = 15, \n\t\tTSCH Slotframe and Link IE [ length = 13, Slotframes = 1 "
             "\n\t\t\t[ Handle 1, size = 16, links = 2 "
             "\n\t\t\t\t[ Timeslot =  1, Offset = 2, Options = TX RX Shared Timekeeping Priority ] "
             "[ERROR: Truncated IE links]] ] ]\n\t",
             17},
            {"channel hopping with extended bitmap",
             from_hex("14 88 12 c8 05 09 0a 00 44 33 22 11 ff 03 02 00 01 00 02 00 01 00"), 4,
             "\n\tMLME IE [ length = 20, \n\t\tChannel Hopping IE [ length = 18, Hopping Sequence ID = 5"
             "Channel Page = 9, Number of Channels = 10, Phy Configuration = 0x11223344, Extended bitmap = 0xff03, "
             "Hopping Seq length = 2 [ 01 02 ]Current hop = 1] ]\n\t",
             22},
            {"ESDU below -vvvv", from_hex("02 80 aa bb"), 3, "\n\tESDU IE [ length = 2, IE Data = aa bb ]\n\t", 4},
            {"MPX type 1", from_hex("03 98 29 cc dd"), 4,
             "\n\tMultiplexed IE (802.15.9) [ length = 3, Type = Full upper layer fragment with small "
             "Multiplex ID, Multiplex ID = 0x0005, Upper layer data = cc dd ]\n\t",
             5},
            {"MPX first fragment", from_hex("07 98 12 00 10 00 34 12 ee"), 4,
             "\n\tMultiplexed IE (802.15.9) [ length = 7, Type = First fragment, tid = 0x02, fragment = 0x00, "
             "Total upper layer size = 0x0010, Multiplex ID = 0x1234, Upper layer data = ee ]\n\t",
             9},
            {"MPX abort", from_hex("03 98 0e 00 01"), 4,
             "\n\tMultiplexed IE (802.15.9) [ length = 3, Type = Abort, tid = 0x01, max size = 0x0100]\n\t", 5},
            {"IETF", from_hex("03 a8 01 aa bb"), 4,
             "\n\tIETF IE [ length = 3, Subtype ID = 0x01, Subtype content = aa bb ]\n\t", 5},
            {"termination stops the list", from_hex("00 f8 11"), 4, "\n\tList termination []\n\t", 2},
            {"type bit clear", from_hex("00 00"), 4, "[ERROR: Payload IE with type 0] \n\tESDU IE []\n\t", 2},
            {"item cut", from_hex("05 80 aa"), 4, "\n\tESDU IE [ length = 5, [ERROR: Truncated IE data]", -1},
        },
        [](dissect_context* ctx, const uint8_t* p, uint32_t length) {
            pdu_span s{p, length};
            return ieee802_15_4_payload_ies_print(ctx, &s) ? static_cast<int>(length - s.left) : -1;
        });
}

TEST(zep, messages)
{
    const bytes v2_header = from_hex("45 58 02 01 0b 12 34 00 ff 00 00 00 00 80 00 00 00 00 00 00 2a"
                                     " 00 00 00 00 00 00 00 00 00 00");
    const bytes frame = with_crc16(data_frame);
    run_printer_cases(
        {
            {"v1 too short", from_hex("45 58 01 0b 00 01 00 ff 00 00 00 00 00 00 00"), 0,
             "ZEPv1  [len 15 < 16] (invalid)", 0},
            {"wrong preamble", from_hex("45 59 02 02"), 0, "ZEP [Preamble Code: EY] (invalid)", 0},
            {"v2 ACK", from_hex("45 58 02 02 00 00 01 00"), 0, "ZEPv2 ACK, seq# = 256" + dump({}), 0},
            {"v2 ACK too short", from_hex("45 58 02 02 00 00 01"), 0, "ZEPv2  [len 7 < 8] (invalid)", 0},
            {"v2 data", concat({v2_header, {static_cast<uint8_t>(frame.size())}, frame}), 0,
             "ZEPv2 Type 1, Channel ID 11, Device ID 0x1234, LQI 255, 0.500000000, seq# = 42, inner len = 13"
             "\n\tIEEE 802.15.4 Data packet v0 abcd:1234 < -:5678 " +
                 dump(from_hex("de ad")) + dump({}),
             0},
            {"v1 reserved frame leaves the rest", from_hex("45 58 01 0b 00 01 01 00 00 00 00 00 00 00 00 03 04 00 01"),
             0,
             "ZEPv1 Channel ID 11, Device ID 0x0001, CRC, inner len = 3\n\tIEEE 802.15.4 Reserved packet " +
                 dump(from_hex("04 00 01")),
             0},
            {"v1 frame running past the message is not read past it",
             from_hex("45 58 01 0b 00 01 00 07 00 00 00 00 00 00 00 14 61 88 12"), 0,
             "ZEPv1 Channel ID 11, Device ID 0x0001, LQI 7, inner len = 20 (invalid)" + dump(from_hex("61 88 12")), 0},
            {"inner frame shorter than its sequence number: it is not read from what follows",
             from_hex("45 58 01 0b 00 01 00 07 00 00 00 00 00 00 00 02 61 88 aa bb"), 1,
             "ZEPv1 Channel ID 11, Device ID 0x0001, LQI 7, inner len = 2\n\tIEEE 802.15.4 Data packet v0  (invalid)",
             unwound},
        },
        [](dissect_context* ctx, const uint8_t* p, uint32_t length) {
            zep_print(ctx, {p, length});
            return 0;
        });
    // The message declares more than was captured.
    run_printer_cases(
        {
            {"v1 frame beyond the capture", from_hex("45 58 01 0b 00 01 00 07 00 00 00 00 00 00 00 14 61 88 12"), 0,
             "ZEPv1 Channel ID 11, Device ID 0x0001, LQI 7, inner len = 20\n\tIEEE 802.15.4 Data packet  [|802.15.4]",
             unwound},
        },
        [](dissect_context* ctx, const uint8_t* p, uint32_t length) {
            zep_print(ctx, {p, length + 17});
            return 0;
        });
    const bytes v2_data = concat({v2_header, {static_cast<uint8_t>(frame.size())}, frame});
    run_cases({
        {"in a first IPv4 fragment ending inside the header",
         {frames::udp_first_fragment({.source_port = 17754, .destination_port = 17754}, v2_data, 20)},
         {},
         "IP 192.0.2.1.17754 > 192.0.2.2.17754: ZEPv2 Type 1, Channel ID 11, Device ID 0x1234, LQI 255, 0.500000000 "
         "[|zep]\n"},
        {"in a first IPv6 fragment ending inside the inner frame",
         {frames::udp_first_fragment({.source_port = 17754, .destination_port = 17754}, v2_data, 36, true)},
         {},
         "IP6 2001:db8::1 > 2001:db8::2: frag (0|44) 17754 > 17754: ZEPv2 Type 1, Channel ID 11, Device ID 0x1234, LQI "
         "255, 0.500000000, seq# = 42, inner len = 13\n\tIEEE 802.15.4 Data packet  [|802.15.4]\n"},
    });
}

TEST(zep, timestamps)
{
    run_printer_cases(
        {
            {"seconds 0", from_hex("00 00 00 00 80 00 00 00"), 0, "0.500000000", 0},
            {"start of 1970", from_hex("83 aa 7e 80 00 00 00 00"), 0, "2208988800.000000000 (1970-01-01 00:00:00)", 0},
        },
        [](dissect_context* ctx, const uint8_t* p, uint32_t) {
            zep_timestamp_print(ctx, p);
            return 0;
        });
}
