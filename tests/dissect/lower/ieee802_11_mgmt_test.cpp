#include <gtest/gtest.h>

#include "tests/dissect/lower/ieee802_11_test.h"

using dissect_test::options;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using pseudo_header_test::le16;
using namespace wifi_test;

namespace
{

constexpr int dlt_ieee802_11 = 105;

bytes frame(uint32_t subtype, const bytes& body, uint16_t flags = 0)
{
    return concat({header24(static_cast<uint16_t>(management(subtype) | flags)), body});
}

const bytes rates = element(1, {0x82, 0x0c});
const std::string rates_text = " [1.0* 6.0 Mbit]";

} // namespace

TEST(ieee802_11_mgmt, beacons_and_probes)
{
    const bytes channel6 = element(3, {6});
    run_cases({
        {"beacon: SSID, rates, ESS, channel, privacy",
         {beacon(concat({ssid("lab"), rates, channel6}), 0x0011), dlt_ieee802_11},
         {},
         "Beacon (lab)" + rates_text + " ESS CH: 6, PRIVACY\n"},
        {"IBSS, first SSID and first non-empty rates kept",
         {beacon(concat({ssid("one"), element(1, {}), ssid("two"), rates, element(1, {0x02})}), 0x0000),
          dlt_ieee802_11},
         {},
         "Beacon (one)" + rates_text + " IBSS\n"},
        {"empty SSID, DS set of length 2 skipped",
         {beacon(concat({ssid(""), element(3, {6, 7})})), dlt_ieee802_11},
         {},
         "Beacon () ESS\n"},
        {"SSID bytes escaped", {beacon(ssid("a\x01\xc1")), dlt_ieee802_11}, {}, "Beacon (a^AM-A) ESS\n"},
        {"unknown elements, CF set and TIM are passed over",
         {beacon(concat({element(221, {1, 2, 3}), element(4, bytes(6, 1)), element(5, {0, 1, 0, 0xff}), ssid("x")})),
          dlt_ieee802_11},
         {},
         "Beacon (x) ESS\n"},
        {"SSID over 32: what came before, then invalid, not cut",
         {beacon(concat({rates, element(0, bytes(33, 'a'))})), dlt_ieee802_11},
         {},
         "Beacon" + rates_text + " ESS (invalid)\n"},
        {"rates over 16", {beacon(element(1, bytes(17, 2))), dlt_ieee802_11}, {}, "Beacon ESS (invalid)\n"},
        {"TIM of 255", {beacon(element(5, bytes(255, 0))), dlt_ieee802_11}, {}, "Beacon ESS (invalid)\n"},
        {"challenge text over 253", {beacon(element(16, bytes(254, 0))), dlt_ieee802_11}, {}, "Beacon ESS (invalid)\n"},
        {"element longer than the frame",
         {beacon(concat({ssid("lab"), frames::from_hex("01 08 82")})), dlt_ieee802_11},
         {},
         "Beacon (lab) ESS (invalid)\n"},
        {"element ID without its length",
         {beacon(concat({ssid("lab"), {0x01}})), dlt_ieee802_11},
         {},
         "Beacon (lab) ESS (invalid)\n"},
        {"element cut by the capture",
         {beacon(concat({ssid("lab"), rates})), dlt_ieee802_11, 24 + 12 + 5 + 3},
         {},
         "Beacon (lab) ESS [|802.11]\n"},
        {"body shorter than the fixed part", {frame(8, bytes(11, 0)), dlt_ieee802_11}, {}, "Beacon (invalid)\n"},
        {"body shorter than the fixed part, cut as well",
         {frame(8, bytes(11, 0)), dlt_ieee802_11, 24 + 8, 24 + 11},
         {},
         "Beacon (invalid)\n"},
        {"fixed part cut by the capture", {beacon(ssid("lab")), dlt_ieee802_11, 24 + 8}, {}, "Beacon [|802.11]\n"},
        {"probe response: no ESS word",
         {frame(5, concat({beacon_fixed(0x0011), ssid("lab"), rates, element(3, {11})})), dlt_ieee802_11},
         {},
         "Probe Response (lab)" + rates_text + " CH: 11, PRIVACY\n"},
        {"probe request",
         {frame(4, concat({ssid("lab"), rates})), dlt_ieee802_11},
         {},
         "Probe Request (lab)" + rates_text + "\n"},
        {"empty probe request", {frame(4, {}), dlt_ieee802_11}, {}, "Probe Request\n"},
        {"-e prints the header first",
         {frame(4, {}), dlt_ieee802_11},
         {.verbose = 1, .print_link_header = 1},
         std::string("44us BSSID:") + a3 + " DA:" + a1 + " SA:" + a2 + " Probe Request\n"},
    });
}

TEST(ieee802_11_mgmt, association_and_authentication)
{
    const bytes listen = concat({le16(0x0001), le16(10)});
    run_cases({
        {"association request",
         {frame(0, concat({listen, ssid("lab"), rates})), dlt_ieee802_11},
         {},
         "Assoc Request (lab)" + rates_text + "\n"},
        {"association response: AID without its top bits",
         {frame(1, concat({le16(0x0011), le16(0), le16(0xc005), rates})), dlt_ieee802_11},
         {},
         "Assoc Response AID(5) : PRIVACY : Successful\n"},
        {"reassociation response, status past the table",
         {frame(3, concat({le16(0x0001), le16(200), le16(1)})), dlt_ieee802_11},
         {},
         "ReAssoc Response AID(1) :: n/a\n"},
        {"reassociation response, reserved status",
         {frame(3, concat({le16(0x0001), le16(4), le16(1)})), dlt_ieee802_11},
         {},
         "ReAssoc Response AID(1) :: Reserved\n"},
        {"reassociation request names the AP",
         {frame(2, concat({listen, mac(a4), ssid("lab")})), dlt_ieee802_11},
         {},
         std::string("ReAssoc Request (lab) AP : ") + a4 + "\n"},
        {"shared key, sequence 2: no status",
         {frame(11, concat({le16(1), le16(2), le16(0), element(16, bytes(128, 7))})), dlt_ieee802_11},
         {},
         "Authentication (Shared Key)-2 [Challenge Text] \n"},
        {"shared key, sequence 3: the status",
         {frame(11, concat({le16(1), le16(3), le16(0)})), dlt_ieee802_11},
         {},
         "Authentication (Shared Key)-3 [Challenge Text] Successful\n"},
        {"open system, sequence 1",
         {frame(11, concat({le16(0), le16(1), le16(13)})), dlt_ieee802_11},
         {},
         "Authentication (Open System)-1: Responding STA does not support the specified authentication "
         "algorithm\n"},
        {"open system, sequence 1: the invalid-element status",
         {frame(11, concat({le16(0), le16(1), le16(40)})), dlt_ieee802_11},
         {},
         "Authentication (Open System)-1: Invalid element, i.e., an element defined in this standard for which "
         "the content does not meet the specifications in Clause 9\n"},
        {"algorithm above 2",
         {frame(11, concat({le16(5), le16(0xa), le16(0)})), dlt_ieee802_11},
         {},
         "Authentication (Reserved)-a: \n"},
        {"authentication cut in its fixed part",
         {frame(11, concat({le16(0), le16(1), le16(0)})), dlt_ieee802_11, 24 + 4},
         {},
         "Authentication [|802.11]\n"},
        {"authentication shorter than its fixed part",
         {frame(11, concat({le16(0), le16(1)})), dlt_ieee802_11},
         {},
         "Authentication (invalid)\n"},
        {"protected: a body shorter than the IV",
         {frame(11, frames::from_hex("01 02 03"), 0x4000), dlt_ieee802_11},
         {},
         "Authentication (invalid)\n"},
        {"protected: the IV only",
         {frame(11, frames::from_hex("01 02 03 80 55 66"), 0x4000), dlt_ieee802_11},
         {},
         "Authentication IV:30201 Pad 0 KeyID 2\n"},
        {"ATIM", {frame(9, {}), dlt_ieee802_11}, {}, "ATIM\n"},
        {"unhandled subtypes", {frame(14, {1, 2}), dlt_ieee802_11}, {}, "Unhandled Management subtype(e)\n"},
    });
}

TEST(ieee802_11_mgmt, reasons_and_actions)
{
    const options e{.print_link_header = 1};
    const std::string from = std::string(" (") + a2 + "): ";
    const std::string header = std::string("BSSID:") + a3 + " DA:" + a1 + " SA:" + a2 + " ";
    run_cases({
        {"disassociation",
         {frame(10, le16(8)), dlt_ieee802_11},
         {},
         "Disassociation: Disassociated because sending STA is leaving (or has left) BSS\n"},
        {"disassociation, reason with two blanks",
         {frame(10, le16(5)), dlt_ieee802_11},
         {},
         "Disassociation: Disassociated because AP is unable to handle all currently  associated STAs\n"},
        {"disassociation, invalid element",
         {frame(10, le16(13)), dlt_ieee802_11},
         {},
         "Disassociation: Invalid element, i.e., an element defined in this standard for which the content does "
         "not meet the specifications in Clause 9\n"},
        {"deauthentication names the sender",
         {frame(12, le16(70)), dlt_ieee802_11},
         {},
         "DeAuthentication" + from + "Reserved\n"},
        {"deauthentication with -e",
         {frame(12, le16(1)), dlt_ieee802_11},
         e,
         header + "DeAuthentication: Unspecified reason\n"},
        {"deauthentication without its reason", {frame(12, {1}), dlt_ieee802_11}, {}, "DeAuthentication (invalid)\n"},
        {"block ack action", {frame(13, {3, 0}), dlt_ieee802_11}, {}, "Action" + from + "BA ADDBA Request\n"},
        {"block ack, unnamed action", {frame(13, {3, 5}), dlt_ieee802_11}, {}, "Action" + from + "BA Act#5\n"},
        {"spectrum management",
         {frame(13, {0, 4}), dlt_ieee802_11},
         {},
         "Action" + from + "Spectrum Management Act#4\n"},
        {"HT", {frame(13, {7, 1}), dlt_ieee802_11}, {}, "Action" + from + "HT MIMOPwrSave\n"},
        {"mesh", {frame(13, {13, 10}), dlt_ieee802_11}, {}, "Action" + from + "MeshAction TBTT Adjustment Response\n"},
        {"multihop: no blank",
         {frame(13, {14, 1}), dlt_ieee802_11},
         {},
         "Action" + from + "MultihopActionProxy Update Confirmation\n"},
        {"self-protected action 0",
         {frame(13, {15, 0}), dlt_ieee802_11},
         {},
         "Action" + from + "SelfprotectAction Act#0\n"},
        {"vendor", {frame(13, {127, 9}), dlt_ieee802_11}, {}, "Action" + from + "Vendor Act#9\n"},
        {"reserved category", {frame(13, {4, 1}), dlt_ieee802_11}, {}, "Action" + from + "Reserved(4) Act#1\n"},
        {"action with -e", {frame(13, {1, 2}), dlt_ieee802_11}, e, header + "Action: QoS Act#2\n"},
        {"action cut", {frame(13, {3, 0}), dlt_ieee802_11, 25}, {}, "Action [|802.11]\n"},
        {"action of one byte", {frame(13, {3}), dlt_ieee802_11}, {}, "Action (invalid)\n"},
    });
}
