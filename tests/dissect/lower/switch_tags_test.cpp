#include <gtest/gtest.h>

#include "tests/dissect/lower/pseudo_header_test.h"
#include "tests/support/dissect_runner.h"
#include "tests/support/frames.h"

using dissect_test::options;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using pseudo_header_test::inner_ipv4;

namespace
{

const bytes addresses = from_hex("02 00 00 00 00 02  02 00 00 00 00 01");
const std::string address_text = "02:00:00:00:00:01 > 02:00:00:00:00:02, ";

std::string ip_text(const options& o = {})
{
    return pseudo_header_test::ip_text(inner_ipv4(), o);
}

// A frame with the tag between the MAC addresses and the IPv4 ethertype.
bytes tagged(const std::string& tag)
{
    return concat({addresses, from_hex(tag), from_hex("08 00"), inner_ipv4()});
}

std::string with_e_tail(size_t frame_length)
{
    return "ethertype IPv4 (0x0800), length " + std::to_string(frame_length) + ": " +
           ip_text({.print_link_header = 1}) + "\n";
}

} // namespace

TEST(switch_tags, broadcom)
{
    const options e{.print_link_header = 1};
    const bytes egress = tagged("00 05 04 23");
    const bytes prepended = concat({from_hex("00 05 04 23"), addresses, from_hex("08 00"), inner_ipv4()});
    run_cases({
        {"egress fields",
         {egress, 281},
         {},
         "BRCM tag OP: EG, CID: 5, RC: switching, TC: 1, port: 3, " + ip_text() + "\n"},
        {"a non-zero first byte without bit 5 says IG but has egress fields",
         {tagged("40 00 07 ff"), 281},
         {},
         "BRCM tag OP: IG, CID: 0, RC: reserved, TC: 7, port: 31, " + ip_text() + "\n"},
        {"ingress fields",
         {tagged("20 9e 01 23"), 281},
         {},
         "BRCM tag OP: IG, TC: 7, TE: Header, TS: 1, DST map: 0x0123, " + ip_text() + "\n"},
        {"ingress, no enforcement",
         {tagged("20 00 fe 00"), 281},
         {},
         "BRCM tag OP: IG, TC: 0, TE: None, TS: 0, DST map: 0x0000, " + ip_text() + "\n"},
        {"addresses first under -e",
         {egress, 281},
         e,
         address_text + "BRCM tag OP: EG, CID: 5, RC: switching, TC: 1, port: 3, " + with_e_tail(egress.size())},
        {"tag cut short", {egress, 281, 15}, {}, " [|brcm-tag]\n"},
        {"prepended tag is silent without -e", {prepended, 282}, {}, ip_text() + "\n"},
        {"prepended tag under -e",
         {prepended, 282},
         e,
         "BRCM tag OP: EG, CID: 5, RC: switching, TC: 1, port: 3, " + address_text + with_e_tail(prepended.size() - 4)},
        {"prepended tag not captured", {prepended, 282, 3}, {}, " [|brcm-tag-prepend]\n"},
    });
}

TEST(switch_tags, marvell)
{
    const options e{.print_link_header = 1};
    struct row {
        const char* what;
        const char* tag;
        const char* plain;
        const char* detailed;
    };
    const row rows[] = {
        {"to CPU", "00 12 01 05", "port 0.2 > CPU, VLAN 261u, ",
         "mode To CPU, source dev 0, port 2, code IGMP/MLD Trap, untagged, VID 261, FPri 0, "},
        {"to CPU with a code from two bytes", "00 12 31 05", "port 0.2 > CPU, VLAN 261u, ",
         "mode To CPU, source dev 0, port 2, code Policy Trap, untagged, VID 261, FPri 1, "},
        {"to CPU, reserved code", "00 16 10 00", "port 0.2 > CPU, VLAN 0u, ",
         "mode To CPU, source dev 0, port 2, code reserved, untagged, VID 0, FPri 0, "},
        {"forward on a trunk", "c5 1c 00 00", "Forward trunk 5.3, VLAN 0u, ",
         "mode Forward, dev 5, trunk 3, untagged, VID 0, FPri 0, "},
        {"forward on a port", "e5 18 4f ff", "Forward port 5.3, VLAN 4095t, ",
         "mode Forward, dev 5, port 3, tagged, VID 4095, FPri 2, "},
        {"from CPU", "41 20 00 00", "CPU > port 1.4, VLAN 0u, ",
         "mode From CPU, target dev 1, port 4, untagged, VID 0, FPri 0, "},
        {"received sniff", "a3 0d e0 0a", "port 3.1 > Rx Sniffer, VLAN 10t, ",
         "mode To Sniffer, source dev 3, port 1, ingress sniff, tagged, CFI, VID 10, FPri 7, "},
        {"transmitted sniff", "83 08 00 0a", "port 3.1 > Tx Sniffer, VLAN 10u, ",
         "mode To Sniffer, source dev 3, port 1, egress sniff, untagged, VID 10, FPri 0, "},
    };
    std::vector<dissect_test::dissect_case> cases;
    for (const row& r : rows) {
        const bytes dsa = tagged(r.tag);
        const bytes edsa = tagged(std::string("da da 01 02 ") + r.tag);
        cases.push_back({r.what, {dsa, 284}, {}, std::string("DSA ") + r.plain + ip_text() + "\n"});
        cases.push_back({r.what, {dsa, 284}, e, address_text + "Marvell DSA " + r.detailed + with_e_tail(dsa.size())});
        cases.push_back({r.what, {edsa, 285}, {}, std::string("EDSA 0xdada, ") + r.plain + ip_text() + "\n"});
        cases.push_back({r.what,
                         {edsa, 285},
                         e,
                         address_text + "Marvell EDSA ethertype 0xdada (Unknown), rsvd 1 2, " + r.detailed +
                             with_e_tail(edsa.size())});
    }
    const bytes known = tagged("88 08 00 00 00 12 01 05");
    cases.push_back({"EDSA naming a known ethertype",
                     {known, 285},
                     e,
                     address_text +
                         "Marvell EDSA ethertype 0x8808 (MPCP), rsvd 0 0, mode To CPU, "
                         "source dev 0, port 2, code IGMP/MLD Trap, untagged, VID 261, FPri 0, " +
                         with_e_tail(known.size())});
    cases.push_back({"EDSA tag cut short", {tagged("da da 00 00 00 12 01 05"), 285, 21}, {}, " [|edsa]\n"});
    run_cases(cases);
}
