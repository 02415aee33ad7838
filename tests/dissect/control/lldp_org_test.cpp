#include "dissect/control/lldp.h"
#include "tests/dissect/control/control_test_support.h"

#include <cstdio>

using app_test::verbosity;
using control_test::hex_lines;
using control_test::lldp_org;
using control_test::lldp_tlv;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;

namespace
{

const char* oui_name(uint32_t oui)
{
    switch (oui) {
    case 0x0080c2:
        return "Ethernet bridged";
    case 0x00120f:
        return "IEEE 802.3 Private";
    case 0x0012bb:
        return "ANSI/TIA";
    case 0x001b21:
        return "DCBX";
    default:
        return "IANA";
    }
}

// One organisation-specific TLV alone in an LLDPDU; `body` is what follows
// the walker's OUI line.
struct org_case {
    const char* what;
    uint32_t oui;
    uint8_t subtype;
    bytes information;
    std::string body;
    int verbose = 1;
};

void run_org(const std::vector<org_case>& cases)
{
    std::vector<app_test::payload_case> rows;
    for (const org_case& c : cases) {
        const bytes value = lldp_org(c.oui, c.subtype, c.information);
        char head[160];
        snprintf(head, sizeof head, "LLDP, length %zu\n\tOrganization specific TLV (127), length %zu: OUI %s (0x%06x)",
                 value.size() + 2, value.size(), oui_name(c.oui), c.oui);
        rows.push_back({c.what, lldp_tlv(127, value), head + c.body, verbosity(c.verbose)});
    }
    app_test::run(lldp_print, rows);
}

std::string value_dump(uint32_t oui, uint8_t subtype, const bytes& information)
{
    return hex_lines("\n\t  ", lldp_org(oui, subtype, information));
}

const std::string priority_heading = "\n\t     Priority : 0  1  2  3  4  5  6  7\n\t     Value    : ";

const bytes ets_tables = from_hex("01234567 1212121213131313 0202020202020202");
const std::string ets_tables_text = "\n\t    Priority Assignment Table"
                                    "\n\t     Priority : 0   1   2   3   4   5   6   7"
                                    "\n\t     Value    : 0   1   2   3   4   5   6   7  "
                                    "\n\t    TC Bandwidth Table"
                                    "\n\t     TC%   : 0   1   2   3   4   5   6   7"
                                    "\n\t     Value : 18  18  18  18  19  19  19  19 "
                                    "\n\t    TSA Assignment Table"
                                    "\n\t     Traffic Class: 0   1   2   3   4   5   6   7"
                                    "\n\t     Value        : 2   2   2   2   2   2   2   2  ";

} // namespace

TEST(lldp_org, ieee8021)
{
    run_org({
        {"port and protocol VLAN", 0x0080c2, 2, from_hex("06 000a"),
         "\n\t  Port and Protocol VLAN ID Subtype (2)"
         "\n\t    port and protocol vlan id (PPVID): 10, flags [supported, enabled] (0x06)"},
        {"VLAN name", 0x0080c2, 3, concat({from_hex("0064 04"), text("blue")}),
         "\n\t  VLAN name Subtype (3)\n\t    vlan id (VID): 100\n\t    vlan name: blue"},
        {"VLAN name longer than the TLV", 0x0080c2, 3, concat({from_hex("0064 09"), text("blue")}),
         "\n\t  VLAN name Subtype (3)\n\t    vlan id (VID): 100"},
        {"VLAN name without its length byte", 0x0080c2, 3, from_hex("0064"),
         "\n\t  VLAN name Subtype (3)\n\t    vlan id (VID): 100"},
        {"protocol identity", 0x0080c2, 4, concat({{2}, text("ab")}),
         "\n\t  Protocol Identity Subtype (4)\n\t    protocol identity: ab"},
        {"protocol identity longer than the TLV", 0x0080c2, 4, concat({{3}, text("ab")}),
         "\n\t  Protocol Identity Subtype (4)"},
        {"link aggregation", 0x0080c2, 7, from_hex("03 00000005"),
         "\n\t  Link aggregation Subtype (7)\n\t    aggregation status [supported, enabled], aggregation port ID 5"},
        {"link aggregation too short", 0x0080c2, 7, from_hex("03 000000"), "\n\t  Link aggregation Subtype (7)"},
        {"congestion notification", 0x0080c2, 8, from_hex("81 01"),
         "\n\t  Congestion Notification Subtype (8)\n\t    Pre-Priority CNPV Indicator" + priority_heading +
             "1  0  0  0  0  0  0  1  \n\t    Pre-Priority Ready Indicator" + priority_heading +
             "1  0  0  0  0  0  0  0  "},
        {"ETS configuration", 0x0080c2, 9, concat({{0xc3}, ets_tables}),
         "\n\t  ETS Configuration Subtype (9)\n\t    Willing:1, CBS:1, RES:0, Max TCs:3" + ets_tables_text},
        {"ETS configuration of 24 bytes", 0x0080c2, 9,
         concat({{0xc3}, bytes(ets_tables.begin(), ets_tables.end() - 1)}), "\n\t  ETS Configuration Subtype (9)"},
        {"ETS recommendation", 0x0080c2, 10, concat({{0x5a}, ets_tables}),
         "\n\t  ETS Recommendation Subtype (10)\n\t    RES: 90" + ets_tables_text},
        {"priority flow control", 0x0080c2, 11, from_hex("88 0f"),
         "\n\t  Priority Flow Control Configuration Subtype (11)\n\t    Willing: 1, MBC: 0, RES: 0, PFC cap:8 "
         "\n\t    PFC Enable" +
             priority_heading + "1  1  1  1  0  0  0  0  "},
        {"application priority", 0x0080c2, 12, from_hex("00 618906 a20cbc"),
         "\n\t  Application Priority Subtype (12)\n\t    RES: 0\n\t    Application Priority Table"
         "\n\t      Priority: 3, RES: 0, Sel: 1, Protocol ID: 35078"
         "\n\t      Priority: 5, RES: 0, Sel: 2, Protocol ID: 3260"},
        {"application priority with a cut entry", 0x0080c2, 12, from_hex("00 618906 a2"),
         "\n\t  Application Priority Subtype (12)\n\t    RES: 0"},
        {"application priority without entries", 0x0080c2, 12, from_hex("07"),
         "\n\t  Application Priority Subtype (12)\n\t    RES: 7"},
        {"EVB", 0x0080c2, 13, from_hex("07 0d 65 54 3f"),
         "\n\t  EVB Subtype (13)\n\t    EVB Bridge Status\n\t      RES: 0, BGID: 1, RRCAP: 1, RRCTR: 1"
         "\n\t    EVB Station Status\n\t      RES: 0, SGID: 1, RRREQ: 1,RRSTAT: 1"
         "\n\t    R: 3, RTE: 5, EVB Mode: EVB Bridge [1]\n\t    ROL: 0, RWD: 20, RES: 0, ROL: 1, RKA: 31"},
        {"CDCP", 0x0080c2, 14, from_hex("88 00 0010 001002 003004"),
         "\n\t  CDCP Subtype (14)\n\t    Role: 1, RES: 0, Scomp: 1 ChnCap: 16\n\t    SCID: 1, SVID: 2"
         "\n\t    SCID: 3, SVID: 4"},
        {"CDCP with a cut entry", 0x0080c2, 14, from_hex("88 00 0010 0010"),
         "\n\t  CDCP Subtype (14)\n\t    Role: 1, RES: 0, Scomp: 1 ChnCap: 16"},
        {"unknown subtype dumped", 0x0080c2, 5, from_hex("01"),
         "\n\t  unknown Subtype (5)" + value_dump(0x0080c2, 5, from_hex("01"))},
        {"subtype 15 dumped", 0x0080c2, 15, {}, "\n\t  unknown Subtype (15)\n\t  0x0000:  0080 c20f"},
    });
}

TEST(lldp_org, dcbx)
{
    const bytes control = lldp_tlv(1, from_hex("00 00 00000005 00000004"));
    const bytes unknown_inner = lldp_tlv(5, from_hex("abcd"));
    run_org({
        {"revision 1 only named and dumped", 0x001b21, 1, control,
         "\n\t  DCB Capability Exchange Protocol Rev 1 Subtype (1)" + value_dump(0x001b21, 1, control)},
        {"control", 0x001b21, 2, control,
         "\n\t  DCB Capability Exchange Protocol Rev 1.01 Subtype (2)"
         "\n\t    Control - Protocol Control (type 0x1, length 10)\n\t      Oper_Version: 0\n\t      Max_Version: 0"
         "\n\t      Sequence Number: 5\n\t      Acknowledgement Number: 4"},
        {"priority group", 0x001b21, 2, lldp_tlv(2, from_hex("00 01 c0 00 01234567 0c0c0c0c0d0d0d0d 08")),
         "\n\t  DCB Capability Exchange Protocol Rev 1.01 Subtype (2)"
         "\n\t    Feature - Priority Group (type 0x2, length 17)\n\t      Oper_Version: 0\n\t      Max_Version: 1"
         "\n\t      Info block(0xC0): Enable bit: 1, Willing bit: 1, Error Bit: 0\n\t      SubType: 0"
         "\n\t      Priority Allocation\n\t          PgId_0: 0\n\t          PgId_1: 1\n\t          PgId_2: 2"
         "\n\t          PgId_3: 3\n\t          PgId_4: 4\n\t          PgId_5: 5\n\t          PgId_6: 6"
         "\n\t          PgId_7: 7\n\t      Priority Group Allocation\n\t          Pg percentage[0]: 12"
         "\n\t          Pg percentage[1]: 12\n\t          Pg percentage[2]: 12\n\t          Pg percentage[3]: 12"
         "\n\t          Pg percentage[4]: 13\n\t          Pg percentage[5]: 13\n\t          Pg percentage[6]: 13"
         "\n\t          Pg percentage[7]: 13\n\t      NumTCsSupported: 8"},
        {"priority flow control", 0x001b21, 2, lldp_tlv(3, from_hex("00 00 20 00 05 08")),
         "\n\t  DCB Capability Exchange Protocol Rev 1.01 Subtype (2)"
         "\n\t    Feature - Priority Flow Control (type 0x3, length 6)\n\t      Oper_Version: 0\n\t      Max_Version: 0"
         "\n\t      Info block(0x20): Enable bit: 0, Willing bit: 0, Error Bit: 1\n\t      SubType: 0"
         "\n\t      PFC Config (0x05)\n\t          Priority Bit 0: Enabled\n\t          Priority Bit 1: Disabled"
         "\n\t          Priority Bit 2: Enabled\n\t          Priority Bit 3: Disabled"
         "\n\t          Priority Bit 4: Disabled"
         "\n\t          Priority Bit 5: Disabled\n\t          Priority Bit 6: Disabled"
         "\n\t          Priority Bit 7: Disabled"
         "\n\t      NumTCPFCSupported: 8"},
        {"application", 0x001b21, 2, lldp_tlv(4, from_hex("00 00 80 00 8906 001b21 08 0cbc 401b21 10")),
         "\n\t  DCB Capability Exchange Protocol Rev 1.01 Subtype (2)"
         "\n\t    Feature - Application (type 0x4, length 16)\n\t      Oper_Version: 0\n\t      Max_Version: 0"
         "\n\t      Info block(0x80): Enable bit: 1, Willing bit: 0, Error Bit: 0\n\t      SubType: 0"
         "\n\t      Application Value\n\t          Application Protocol ID: 0x8906"
         "\n\t          SF (0x0) Application Protocol ID is L2 EtherType\n\t          OUI: 0x001b21"
         "\n\t          User Priority Map: 0x08"
         "\n\t      Application Value\n\t          Application Protocol ID: 0x0cbc"
         "\n\t          SF (0x1) Application Protocol ID is Socket Number\n\t          OUI: 0x001b21"
         "\n\t          User Priority Map: 0x10"},
        {"an unknown last inner TLV is dumped, then the whole value", 0x001b21, 2, concat({control, unknown_inner}),
         "\n\t  DCB Capability Exchange Protocol Rev 1.01 Subtype (2)"
         "\n\t    Control - Protocol Control (type 0x1, length 10)\n\t      Oper_Version: 0\n\t      Max_Version: 0"
         "\n\t      Sequence Number: 5\n\t      Acknowledgement Number: 4"
         "\n\t    0x0000:  abcd" +
             value_dump(0x001b21, 2, concat({control, unknown_inner}))},
        {"an inner TLV of length 0 ends the walk", 0x001b21, 2, concat({lldp_tlv(1, {}), control}),
         "\n\t  DCB Capability Exchange Protocol Rev 1.01 Subtype (2)"},
        {"an inner TLV shorter than its fields ends the walk", 0x001b21, 2,
         concat({lldp_tlv(1, from_hex("00 00 00000005 000000")), control}),
         "\n\t  DCB Capability Exchange Protocol Rev 1.01 Subtype (2)"},
        {"an inner TLV longer than the value ends the walk", 0x001b21, 2, lldp_tlv(1, from_hex("0000"), 10),
         "\n\t  DCB Capability Exchange Protocol Rev 1.01 Subtype (2)"},
    });
}

TEST(lldp_org, ieee8023)
{
    run_org({
        {"MAC/PHY", 0x00120f, 1, from_hex("03 6c01 001e"),
         "\n\t  MAC/PHY configuration/status Subtype (1)\n\t    autonegotiation [supported, enabled] (0x03)"
         "\n\t    PMD autoneg capability [10BASE-T hdx, 10BASE-T fdx, 100BASE-TX hdx, 100BASE-TX fdx, 1000BASE-T fdx]"
         " (0x6c01)\n\t    MAU type 1000BASET fdx (0x001e)"},
        {"MAU 0 and the unnamed capability bit", 0x00120f, 1, from_hex("00 8000 0000"),
         "\n\t  MAC/PHY configuration/status Subtype (1)\n\t    autonegotiation [none] (0x00)"
         "\n\t    PMD autoneg capability [unknown] (0x8000)\n\t    MAU type Unknown (0x0000)"},
        {"MAU 41", 0x00120f, 1, from_hex("01 0001 0029"),
         "\n\t  MAC/PHY configuration/status Subtype (1)\n\t    autonegotiation [supported] (0x01)"
         "\n\t    PMD autoneg capability [1000BASE-T fdx] (0x0001)\n\t    MAU type unknown (0x0029)"},
        {"MAC/PHY too short", 0x00120f, 1, from_hex("03 6c01 00"), "\n\t  MAC/PHY configuration/status Subtype (1)"},
        {"power via MDI", 0x00120f, 2, from_hex("0f 02 05"),
         "\n\t  Power via MDI Subtype (2)\n\t    MDI power support [PSE, supported, enabled, can be controlled], "
         "power pair spare, power class class4"},
        {"power via MDI, unknown pair and class", 0x00120f, 2, from_hex("00 07 00"),
         "\n\t  Power via MDI Subtype (2)\n\t    MDI power support [none], power pair unknown, power class unknown"},
        {"link aggregation", 0x00120f, 3, from_hex("01 00000007"),
         "\n\t  Link aggregation Subtype (3)\n\t    aggregation status [supported], aggregation port ID 7"},
        {"unknown subtype dumped", 0x00120f, 9, from_hex("01"),
         "\n\t  unknown Subtype (9)" + value_dump(0x00120f, 9, from_hex("01"))},
    });
}

TEST(lldp_org, med)
{
    const bytes coordinate = from_hex("01 89 00000002 00 00000005 18 80000100 01");
    const bytes civic = concat({from_hex("02 0b 02"), text("DE"), {3, 6}, text("Berlin")});
    run_org({
        {"capabilities", 0x0012bb, 1, from_hex("0033 03"),
         "\n\t  LLDP-MED Capabilities Subtype (1)\n\t    Media capabilities [LLDP-MED capabilities, network policy, "
         "extended power via MDI-PD, Inventory] (0x0033)\n\t    Device type [endpoint class 3] (0x03)"},
        {"capabilities too short", 0x0012bb, 1, from_hex("0033"), "\n\t  LLDP-MED Capabilities Subtype (1)"},
        {"network policy", 0x0012bb, 2, from_hex("01 40c96e"),
         "\n\t  Network policy Subtype (2)\n\t    Application type [voice] (0x01), Flags [Tagged]"
         "\n\t    Vlan id 100, L2 priority 5, DSCP value 46"},
        {"network policy of application 9", 0x0012bb, 2, from_hex("09 800000"),
         "\n\t  Network policy Subtype (2)\n\t    Application type [none] (0x09), Flags [Unknown]"
         "\n\t    Vlan id 0, L2 priority 0, DSCP value 0"},
        {"coordinate LCI", 0x0012bb, 3, coordinate,
         "\n\t  Location identification Subtype (3)\n\t    Location data format coordinate-based LCI (0x01)"
         "\n\t    Latitude resolution 34, latitude value 4294967298\n\t    Longitude resolution 0, longitude value 5"
         "\n\t    Altitude type meters (1)\n\t    Altitude resolution 34, altitude value 0x100"
         "\n\t    Datum World Geodesic System 1984 (0x01)"},
        {"coordinate LCI of 20 bytes", 0x0012bb, 3, bytes(coordinate.begin(), coordinate.end() - 1),
         "\n\t  Location identification Subtype (3)\n\t    Location data format coordinate-based LCI (0x01)"},
        {"civic address", 0x0012bb, 3, civic,
         "\n\t  Location identification Subtype (3)\n\t    Location data format civic address LCI (0x02)"
         "\n\t    LCI length 11, LCI what location of the client (0x02), Country-code DE"
         "\n\t      CA type 'city, township, shi' (3), length 6: Berlin"},
        {"civic address one byte short of its LCI length", 0x0012bb, 3,
         concat({from_hex("02 0c 02"), text("DE"), {3, 6}, text("Berlin")}),
         "\n\t  Location identification Subtype (3)\n\t    Location data format civic address LCI (0x02)"},
        {"civic address element of type 0", 0x0012bb, 3, concat({from_hex("02 07 00"), text("DE"), {0, 2}, text("xy")}),
         "\n\t  Location identification Subtype (3)\n\t    Location data format civic address LCI (0x02)"
         "\n\t    LCI length 7, LCI what location of DHCP server (0x00), Country-code DE"
         "\n\t      CA type 'unknown' (0), length 2: "},
        {"civic address element longer than the LCI", 0x0012bb, 3,
         concat({from_hex("02 07 01"), text("DE"), {6, 3}, text("xy")}),
         "\n\t  Location identification Subtype (3)\n\t    Location data format civic address LCI (0x02)"
         "\n\t    LCI length 7, LCI what location of the network element believed to be closest to the client (0x01), "
         "Country-code DE\n\t      CA type 'street' (6), length 3: "},
        {"ECS ELIN", 0x0012bb, 3, concat({{3}, text("5551234")}),
         "\n\t  Location identification Subtype (3)\n\t    Location data format ECS ELIN (0x03)"
         "\n\t    ECS ELIN id 5551234"},
        {"unknown location format", 0x0012bb, 3, from_hex("09 aabb"),
         "\n\t  Location identification Subtype (3)\n\t    Location data format unknown (0x09)"
         "\n\t    Location ID \n\t      0x0000:  aabb"},
        {"extended power at 102.3 W", 0x0012bb, 4, from_hex("51 03ff"),
         "\n\t  Extended power-via-MDI Subtype (4)"
         "\n\t    Power type [PD device], Power source [PSE - primary power source]"
         "\n\t    Power priority [critical] (0x01), Power 102.3 Watts"},
        {"extended power reserved", 0x0012bb, 4, from_hex("00 0400"),
         "\n\t  Extended power-via-MDI Subtype (4)\n\t    Power type [PSE device], Power source [none]"
         "\n\t    Power priority [none] (0x00), Power 1024 (Reserved)"},
        {"extended power of a low priority PSE", 0x0012bb, 4, from_hex("03 0000"),
         "\n\t  Extended power-via-MDI Subtype (4)\n\t    Power type [PSE device], Power source [none]"
         "\n\t    Power priority [low] (0x03), Power 0.0 Watts"},
        {"serial number", 0x0012bb, 8, text("SN123"),
         "\n\t  Inventory - serial number Subtype (8)\n\t  Serial number SN123"},
        {"asset id", 0x0012bb, 11, text("A1"), "\n\t  Inventory - asset ID Subtype (11)\n\t  Asset ID A1"},
        {"unknown subtype dumped", 0x0012bb, 12, {}, "\n\t  unknown Subtype (12)\n\t  0x0000:  0012 bb0c"},
    });
}

TEST(lldp_org, iana)
{
    run_org({
        {"MUD URL", 0x00005e, 1, text("https://x/y"), "\n\t  MUD-URL Subtype (1)\n\t  MUD-URL=https://x/y"},
        {"MUD URL with a NUL", 0x00005e, 1, from_hex("61 00 62 63"), "\n\t  MUD-URL Subtype (1)\n\t  MUD-URL=a^@bc"},
        {"seven bytes print nothing more", 0x00005e, 1, text("abc"), ""},
        {"unknown subtype dumped", 0x00005e, 2, text("abcd"),
         "\n\t  unknown Subtype (2)" + value_dump(0x00005e, 2, text("abcd"))},
    });
}

TEST(lldp_org, field_past_the_capture)
{
    // The walker checks the TLV is captured, so a capture cut inside it ends
    // the LLDPDU before the OUI printer runs.
    const bytes tlv = lldp_tlv(127, lldp_org(0x0080c2, 1, from_hex("0064")));
    app_test::run(lldp_print, {{"cut in the value", tlv,
                                "LLDP, length 8"
                                "\n\tOrganization specific TLV (127), length 6 [|lldp]",
                                verbosity(1), 6}});
}
