#include "dissect/control/lldp.h"
#include "tests/dissect/control/control_test_support.h"

using app_test::run;
using app_test::verbosity;
using control_test::lldp_org;
using control_test::lldp_tlv;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;

namespace
{

const bytes chassis_mac = lldp_tlv(1, from_hex("04 020000000001"));
const bytes port_name = lldp_tlv(2, concat({{5}, text("eth0")}));
const bytes ttl_120 = lldp_tlv(3, from_hex("0078"));
const bytes system_name = lldp_tlv(5, text("host-a"));
const bytes end = lldp_tlv(0, {});

const bytes neighbour = concat({chassis_mac, port_name, ttl_120, system_name, end});

const char* const neighbour_v1 = "LLDP, length 30"
                                 "\n\tChassis ID TLV (1), length 7"
                                 "\n\t  Subtype MAC address (4): 02:00:00:00:00:01"
                                 "\n\tPort ID TLV (2), length 5"
                                 "\n\t  Subtype Interface Name (5): eth0"
                                 "\n\tTime to Live TLV (3), length 2: TTL 120s"
                                 "\n\tSystem Name TLV (5), length 6: host-a"
                                 "\n\tEnd TLV (0), length 0";

// A Management Address value: address string (family and address), numbering, OID.
bytes management(const bytes& address, uint8_t numbering, uint32_t number, const bytes& oid)
{
    return concat({{static_cast<uint8_t>(address.size())},
                   address,
                   {numbering, static_cast<uint8_t>(number >> 24), static_cast<uint8_t>(number >> 16),
                    static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)},
                   {static_cast<uint8_t>(oid.size())},
                   oid});
}

} // namespace

TEST(lldp, walk)
{
    const bytes unknown_type = lldp_tlv(9, from_hex("abcd"));
    run(lldp_print,
        {
            {"default shows the system name only", neighbour, "LLDP, length 30: host-a"},
            {"default without a system name", concat({chassis_mac, port_name, ttl_120, end}), "LLDP, length 22"},
            {"empty", {}, "LLDP, length 0"},
            {"one byte", {0}, "LLDP, length 1"},
            {"basic TLVs", neighbour, neighbour_v1, verbosity(1)},
            {"leading End TLV", concat({end, system_name}), "LLDP, length 10\n\tEnd TLV (0), length 0", verbosity(1)},
            {"a TLV of length 0 ends the walk", concat({lldp_tlv(4, {}), system_name}),
             "LLDP, length 10\n\tPort Description TLV (4), length 0", verbosity(1)},
            {"unknown type dumped at -v", concat({unknown_type, end}),
             "LLDP, length 6\n\tUnknown TLV (9), length 2\n\t  0x0000:  abcd\n\tEnd TLV (0), length 0", verbosity(1)},
            {"unknown type not dumped by default", concat({unknown_type, system_name}), "LLDP, length 12: host-a"},
            {"every value dumped at -v 2", concat({ttl_120, system_name}),
             "LLDP, length 12\n\tTime to Live TLV (3), length 2: TTL 120s\n\t  0x0000:  0078"
             "\n\tSystem Name TLV (5), length 6: host-a\n\t  0x0000:  686f 7374 2d61",
             verbosity(2)},
            {"a system name stops at a NUL", lldp_tlv(5, from_hex("686f 00 7374")), "LLDP, length 7: ho"},
            {"a TLV running past the length is invalid", concat({ttl_120, lldp_tlv(5, text("host-a"), 10)}),
             "LLDP, length 12\n\tTime to Live TLV (3), length 2: TTL 120s\n\tSystem Name TLV (5), length 10 (invalid)",
             verbosity(1)},
            {"a TLV running past the length with what follows captured",
             concat({ttl_120, system_name}),
             "LLDP, length 6\n\tTime to Live TLV (3), length 2: TTL 120s\n\tSystem Name TLV (5), length 6 (invalid)",
             verbosity(1),
             {},
             6},
            {"a TLV running past the frame", neighbour, "LLDP, length 30 [|lldp]", {}, 26},
            {"a TLV running past the captured bytes", neighbour,
             "LLDP, length 30\n\tChassis ID TLV (1), length 7\n\t  Subtype MAC address (4): 02:00:00:00:00:01"
             "\n\tPort ID TLV (2), length 5 [|lldp]",
             verbosity(1), 13},
            {"a header cut by the capture", neighbour,
             "LLDP, length 30\n\tChassis ID TLV (1), length 7\n\t  Subtype MAC address (4): 02:00:00:00:00:01 [|lldp]",
             verbosity(1), 10},
            {"the walk stops with fewer than two bytes of length left", concat({ttl_120, {0x0a}}),
             "LLDP, length 5\n\tTime to Live TLV (3), length 2: TTL 120s", verbosity(1)},
        });
}

TEST(lldp, basic_tlvs)
{
    run(lldp_print,
        {
            {"chassis id of the network address kind", lldp_tlv(1, from_hex("05 01 c0000201")),
             "LLDP, length 8\n\tChassis ID TLV (1), length 6\n\t  Subtype Network address (5): AFI IPv4 (1): 192.0.2.1",
             verbosity(1)},
            {"chassis id with a short network address is invalid", lldp_tlv(1, from_hex("05 02 20010db8")),
             "LLDP, length 8\n\tChassis ID TLV (1), length 6\n\t  Subtype Network address (5):  (invalid)",
             verbosity(1)},
            {"chassis MAC address of 5 bytes is invalid, not read from the next TLV",
             concat({lldp_tlv(1, from_hex("04 0200000000")), ttl_120}),
             "LLDP, length 12\n\tChassis ID TLV (1), length 6\n\t  Subtype MAC address (4):  (invalid)", verbosity(1)},
            {"chassis id of one byte is invalid", lldp_tlv(1, {4}),
             "LLDP, length 3\n\tChassis ID TLV (1), length 1 (invalid)", verbosity(1)},
            {"chassis id locally assigned", lldp_tlv(1, concat({{7}, text("sw1")})),
             "LLDP, length 6\n\tChassis ID TLV (1), length 4\n\t  Subtype Local (7): sw1", verbosity(1)},
            {"chassis id of subtype 0 is dumped", lldp_tlv(1, from_hex("00 0102")),
             "LLDP, length 5\n\tChassis ID TLV (1), length 3\n\t  Subtype Unknown (0): \n\t  0x0000:  0001 02",
             verbosity(1)},
            {"port id MAC address", lldp_tlv(2, from_hex("03 020000000009")),
             "LLDP, length 9\n\tPort ID TLV (2), length 7\n\t  Subtype MAC address (3): 02:00:00:00:00:09",
             verbosity(1)},
            {"port id network address of IEEE 802", lldp_tlv(2, from_hex("04 06 020000000009")),
             "LLDP, length 10\n\tPort ID TLV (2), length 8\n\t  Subtype Network Address (4): AFI 802 (6): "
             "02:00:00:00:00:09",
             verbosity(1)},
            {"port id of an unknown family", lldp_tlv(2, from_hex("04 03 0102")),
             "LLDP, length 6\n\tPort ID TLV (2), length 4\n\t  Subtype Network Address (4): AFI NSAP (3), no AF "
             "printer !",
             verbosity(1)},
            {"port id agent circuit", lldp_tlv(2, concat({{6}, text("c1")})),
             "LLDP, length 5\n\tPort ID TLV (2), length 3\n\t  Subtype Agent circuit ID (6): c1", verbosity(1)},
            {"time to live of one byte is invalid, not read from the next TLV", concat({lldp_tlv(3, {1}), system_name}),
             "LLDP, length 11\n\tTime to Live TLV (3), length 1 (invalid)", verbosity(1)},
            {"port description", lldp_tlv(4, text("uplink")),
             "LLDP, length 8"
             "\n\tPort Description TLV (4), length 6: uplink",
             verbosity(1)},
            {"system description", lldp_tlv(6, text("Linux 6.1")),
             "LLDP, length 11\n\tSystem Description TLV (6), length 9\n\t  Linux 6.1", verbosity(1)},
            {"system capabilities", lldp_tlv(7, from_hex("0014 0004")),
             "LLDP, length 6\n\tSystem Capabilities TLV (7), length 4"
             "\n\t  System  Capabilities [Bridge, Router] (0x0014)\n\t  Enabled Capabilities [Bridge] (0x0004)",
             verbosity(1)},
            {"no capabilities", lldp_tlv(7, from_hex("0000 0000")),
             "LLDP, length 6\n\tSystem Capabilities TLV (7), length 4"
             "\n\t  System  Capabilities [none] (0x0000)\n\t  Enabled Capabilities [none] (0x0000)",
             verbosity(1)},
            {"capabilities of 3 bytes are invalid", lldp_tlv(7, from_hex("0014 00")),
             "LLDP, length 5\n\tSystem Capabilities TLV (7), length 3 (invalid)", verbosity(1)},
            {"the checks of a TLV apply only with -v", concat({lldp_tlv(3, {1}), system_name}),
             "LLDP, length 11: host-a"},
        });
}

TEST(lldp, management_address)
{
    auto tlv = [](const bytes& value) { return lldp_tlv(8, value); };
    run(lldp_print,
        {
            {"IPv4 with interface index", tlv(management(from_hex("01 c0000201"), 2, 3, {})),
             "LLDP, length 14\n\tManagement Address TLV (8), length 12"
             "\n\t  Management Address length 5, AFI IPv4 (1): 192.0.2.1\n\t  Interface Index Interface Numbering (2): "
             "3",
             verbosity(1)},
            {"IPv6 with a port number and an OID",
             tlv(management(concat({{2}, frames::ipv6_address("2001:db8::1")}), 3, 9, text("abc"))),
             "LLDP, length 29\n\tManagement Address TLV (8), length 27"
             "\n\t  Management Address length 17, AFI IPv6 (2): 2001:db8::1"
             "\n\t  System Port Number Interface Numbering (3): 9\n\t  OID length 3abc",
             verbosity(1)},
            {"NSAP has no printer and the walk goes on", tlv(management(from_hex("03 49000100"), 2, 7, {})),
             "LLDP, length 14\n\tManagement Address TLV (8), length 12"
             "\n\t  Management Address length 5, AFI NSAP (3), no AF printer !"
             "\n\t  Interface Index Interface Numbering (2): 7",
             verbosity(1)},
            {"unknown numbering", tlv(management(from_hex("01 c0000201"), 9, 1, {})),
             "LLDP, length 14\n\tManagement Address TLV (8), length 12"
             "\n\t  Management Address length 5, AFI IPv4 (1): 192.0.2.1\n\t  Unknown Interface Numbering (9): 1",
             verbosity(1)},
            {"no OID length byte", tlv(from_hex("05 01 c0000201 02 00000003")),
             "LLDP, length 13\n\tManagement Address TLV (8), length 11"
             "\n\t  Management Address length 5, AFI IPv4 (1): 192.0.2.1\n\t  Interface Index Interface Numbering (2): "
             "3",
             verbosity(1)},
            {"an OID longer than the TLV is invalid", tlv(from_hex("05 01 c0000201 02 00000003 04 4142")),
             "LLDP, length 16\n\tManagement Address TLV (8), length 14"
             "\n\t  Management Address length 5, AFI IPv4 (1): 192.0.2.1"
             "\n\t  Interface Index Interface Numbering (2): 3 (invalid)",
             verbosity(1)},
            {"an address string longer than the TLV is invalid", tlv(from_hex("09 01 c0000201")),
             "LLDP, length 8\n\tManagement Address TLV (8), length 6 (invalid)", verbosity(1)},
            {"an IPv4 address of 3 bytes is invalid", tlv(from_hex("04 01 c00002 02 00000003 00")),
             "LLDP, length 13\n\tManagement Address TLV (8), length 11 (invalid)", verbosity(1)},
            {"no interface numbering is invalid", tlv(from_hex("05 01 c0000201 02 0000")),
             "LLDP, length 11\n\tManagement Address TLV (8), length 9"
             "\n\t  Management Address length 5, AFI IPv4 (1): 192.0.2.1 (invalid)",
             verbosity(1)},
        });
}

TEST(lldp, organisation_dispatch)
{
    const bytes unknown_oui = lldp_org(0x123456, 1, from_hex("aa"));
    run(lldp_print,
        {
            {"IEEE 802.1 is named by the first row of its OUI", lldp_tlv(127, lldp_org(0x0080c2, 1, from_hex("0064"))),
             "LLDP, length 8\n\tOrganization specific TLV (127), length 6: OUI Ethernet bridged (0x0080c2)"
             "\n\t  Port VLAN Id Subtype (1)\n\t    port vlan id (PVID): 100",
             verbosity(1)},
            {"unknown OUI dumped", lldp_tlv(127, unknown_oui),
             "LLDP, length 7\n\tOrganization specific TLV (127), length 5: OUI Unknown (0x123456)"
             "\n\t  0x0000:  1234 5601 aa",
             verbosity(1)},
            {"nothing of it by default", concat({lldp_tlv(127, unknown_oui), system_name}), "LLDP, length 15: host-a"},
            {"two bytes are invalid", lldp_tlv(127, from_hex("0080")),
             "LLDP, length 4\n\tOrganization specific TLV (127), length 2 (invalid)", verbosity(1)},
            {"a known OUI of 3 bytes prints nothing more", lldp_tlv(127, from_hex("0080c2")),
             "LLDP, length 5\n\tOrganization specific TLV (127), length 3: OUI Ethernet bridged (0x0080c2)",
             verbosity(1)},
            {"a decoded TLV is dumped again at -v 2", lldp_tlv(127, lldp_org(0x00120f, 4, from_hex("05dc"))),
             "LLDP, length 8\n\tOrganization specific TLV (127), length 6: OUI IEEE 802.3 Private (0x00120f)"
             "\n\t  Max frame size Subtype (4)\n\t    MTU size 1500"
             "\n\t  0x0000:  0012 0f04 05dc",
             verbosity(2)},
        });
}

TEST(lldp, reached_from_ethernet)
{
    const bytes frame = frames::ethernet({.destination = "01:80:c2:00:00:0e", .type = 0x88cc}, neighbour);
    run_cases({
        {"ethertype 0x88cc", {frame}, {}, "LLDP, length 30: host-a\n"},
        {"ethertype 0x88cc, -v", {frame}, {.verbose = 1}, std::string(neighbour_v1) + "\n"},
    });
}

TEST(lldp, every_cut_is_marked)
{
    const bytes pdu =
        concat({chassis_mac, port_name, ttl_120, lldp_tlv(4, text("uplink")), system_name,
                lldp_tlv(7, from_hex("0014 0004")), lldp_tlv(8, management(from_hex("01 c0000201"), 2, 3, text("abc"))),
                lldp_tlv(127, lldp_org(0x0080c2, 9, from_hex("c3 01234567 1212121213131313 0202020202020202"))),
                lldp_tlv(127, lldp_org(0x001b21, 2, lldp_tlv(2, from_hex("00 01 c0 00 01234567 0c0c0c0c0d0d0d0d 08")))),
                lldp_tlv(127, lldp_org(0x0012bb, 3, from_hex("01 89 00000002 00 00000005 18 80000100 01"))),
                lldp_tlv(127, lldp_org(0x00005e, 1, text("https://x/y"))), end});
    control_test::expect_cuts_marked(lldp_print, pdu, " [|lldp]");
}
