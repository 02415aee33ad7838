#include "dissect/control/slow.h"
#include "tests/dissect/control/control_test_support.h"

using app_test::run;
using app_test::verbosity;
using control_test::hex_lines;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

bytes tlv(uint8_t type, const bytes& value, int length = -1)
{
    const int n = length < 0 ? static_cast<int>(value.size()) + 2 : length;
    return concat({{type, static_cast<uint8_t>(n)}, value});
}

const bytes terminator = {0, 0};

bytes lacp_information(const char* mac, uint16_t port, uint8_t state)
{
    return concat({from_hex("8000"),
                   frames::mac_address(mac),
                   from_hex("0011 00ff"),
                   {static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)},
                   {state},
                   bytes(3, 0)});
}

const bytes actor = tlv(1, lacp_information("02:00:00:00:00:01", 2, 0x3d));
const bytes partner = tlv(2, lacp_information("02:00:00:00:00:02", 3, 0x01));
const bytes collector = tlv(3, concat({from_hex("0032"), bytes(12, 0)}));
const bytes lacp = concat({{1, 1}, actor, partner, collector, terminator});

const std::string actor_text = "\n\tActor Information TLV (0x01), length 20"
                               "\n\t  System 02:00:00:00:00:01, System Priority 32768, Key 17, Port 2,"
                               " Port Priority 255"
                               "\n\t  State Flags [Activity, Aggregation, Synchronization, Collecting, Distributing]";
const std::string partner_text = "\n\tPartner Information TLV (0x02), length 20"
                                 "\n\t  System 02:00:00:00:00:02, System Priority 32768, Key 17, Port 3,"
                                 " Port Priority 255"
                                 "\n\t  State Flags [Activity]";
const std::string collector_text = "\n\tCollector Information TLV (0x03), length 16\n\t  Max Delay 50";
const std::string terminator_text = "\n\tTerminator TLV (0x00), length 0";

const bytes marker_value = from_hex("0002 020000000001 00000005 0000");

// An OAM PDU: flags, code, data.
bytes oam(uint16_t flags, uint8_t code, const bytes& data)
{
    return concat({{3, static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags), code}, data});
}

std::string oam_head(const bytes& pdu)
{
    return "OAM, length " + std::to_string(pdu.size());
}

const bytes local_info = concat({{1, 16}, from_hex("01 0002 06 15 05ee 00120f 01020304")});
const std::string local_text = "\n\t  Local Information Type (1), length 16\n\t    OAM-Version 1, Revision 2"
                               "\n\t    State-Parser-Action discarding, State-MUX-Action discarding"
                               "\n\t    OAM-Config Flags [Active, Remote-Loopback, Variable-Retrieval], "
                               "OAM-PDU-Config max-PDU size 1518"
                               "\n\t    OUI IEEE 802.3 Private (0x00120f), Vendor-Private 0x01020304";

const bytes frame_event = concat({{2, 40},
                                  from_hex("0003 000000000000000a 0000000000000001 0123456789abcdef"),
                                  from_hex("ffffffffffffffff 00000004")});
const std::string frame_event_text = "\n\t  Errored Frame Event Link Event Type (2), length 40"
                                     "\n\t    Timestamp 300 ms, Errored Window 10\n\t    Errored Threshold 1"
                                     "\n\t    Errors 81985529216486895\n\t    Error Running Total 18446744073709551615"
                                     "\n\t    Event Running Total 4";

} // namespace

TEST(slow, lacp_and_marker)
{
    const bytes short_actor = concat({{1, 1}, tlv(1, bytes(17, 0)), collector, terminator});
    const bytes after_terminator = concat({{1, 1}, terminator, actor});
    const bytes marker = concat({{2, 1}, tlv(1, marker_value), terminator});
    const bytes response = concat({{2, 1}, tlv(2, marker_value), terminator});
    run(slow_print,
        {
            {"LACP by default", lacp, "LACPv1, length 60"},
            {"LACP", lacp, "LACPv1, length 60" + actor_text + partner_text + collector_text + terminator_text,
             verbosity(1)},
            {"LACP at -v 2 dumps every value", concat({{1, 1}, collector, terminator}),
             "LACPv1, length 20" + collector_text + hex_lines("\n\t  ", concat({from_hex("0032"), bytes(12, 0)})) +
                 terminator_text,
             verbosity(2)},
            {"empty", {}, " (packet is too short)"},
            {"empty, -v", {}, "\n\t\t packet is too short", verbosity(1)},
            {"LACP of one byte", {1}, " (packet is too short)"},
            {"LACP version 2", {1, 2}, "LACP version 2 packet not supported", verbosity(1)},
            {"marker version 3", {2, 3}, "MARKER version 3 packet not supported"},
            {"an actor TLV of 19 bytes and the walk goes on", short_actor,
             "LACPv1, length 39\n\tActor Information TLV (0x01), length 19\n\t    ERROR: illegal length - should be "
             "20" +
                 collector_text + terminator_text,
             verbosity(1)},
            {"a collector TLV of 15 bytes", concat({{1, 1}, tlv(3, bytes(13, 0))}),
             "LACPv1, length 17\n\tCollector Information TLV (0x03), length 15\n\t    ERROR: illegal length - should "
             "be 16",
             verbosity(1)},
            {"a terminator ends the walk", after_terminator, "LACPv1, length 24" + terminator_text, verbosity(1)},
            {"a TLV length of 1", concat({{1, 1}, tlv(1, {}, 1), actor}),
             "LACPv1, length 24\n\tActor Information TLV (0x01), length 1\n\t    ERROR: illegal length - should be >= "
             "2",
             verbosity(1)},
            {"a TLV longer than the PDU", concat({{1, 1}, tlv(1, {}, 20)}),
             "LACPv1, length 4\n\tActor Information TLV (0x01), length 20\n\t\t packet is too short", verbosity(1)},
            {"one byte after a TLV", concat({{1, 1}, collector, {0}}),
             "LACPv1, length 19" + collector_text + "\n\t\t packet is too short", verbosity(1)},
            {"a TLV past the capture", lacp, "LACPv1, length 60\n\tActor Information TLV (0x01), length 20 [|slow]",
             verbosity(1), 12},
            {"marker", marker,
             "MARKERv1, length 20\n\tMarker Information TLV (0x01), length 16"
             "\n\t  Request System 02:00:00:00:00:01, Request Port 2, Request Transaction ID 0x00000005" +
                 terminator_text,
             verbosity(1)},
            {"marker information of 15 bytes", concat({{2, 1}, tlv(1, bytes(13, 0))}),
             "MARKERv1, length 17\n\tMarker Information TLV (0x01), length 15\n\t    ERROR: illegal length - should be "
             "16",
             verbosity(1)},
            {"marker response dumped at -v 1", response,
             "MARKERv1, length 20\n\tUnknown TLV (0x02), length 16" + hex_lines("\n\t  ", marker_value) +
                 terminator_text,
             verbosity(1)},
            {"marker response dumped once at -v 2", response,
             "MARKERv1, length 20\n\tUnknown TLV (0x02), length 16" + hex_lines("\n\t  ", marker_value) +
                 terminator_text,
             verbosity(2)},
            {"unknown subtype dumped by default", from_hex("0a 01 02"), "unknown (10), length 3\n\t0x0000:  0a01 02"},
        });
}

TEST(slow, oam)
{
    const bytes information = oam(0x0050, 0, concat({local_info, terminator}));
    const bytes short_local = oam(0, 0, concat({{2, 15}, bytes(13, 0)}));
    const bytes organisation = oam(0, 0, concat({tlv(254, from_hex("abcd")), terminator}));
    const bytes event = oam(0, 1, concat({from_hex("0007"), frame_event, terminator}));
    const bytes short_event = oam(0, 1, concat({from_hex("0007"), {1, 39}, bytes(37, 0)}));
    const bytes request = oam(0, 2, from_hex("0700 0b"));
    run(slow_print,
        {
            {"information by default", information, oam_head(information)},
            {"information", information,
             oam_head(information) + "\n\tCode Information OAM PDU, Flags [Local Stable, Remote Stable]" + local_text +
                 "\n\t  End of TLV marker Information Type (0), length 0",
             verbosity(1)},
            {"information at -v 2 dumps the TLV with its header", information,
             oam_head(information) + "\n\tCode Information OAM PDU, Flags [Local Stable, Remote Stable]" + local_text +
                 hex_lines("\n\t  ", local_info) + "\n\t  End of TLV marker Information Type (0), length 0",
             verbosity(2)},
            {"remote information of 15 bytes", short_local,
             oam_head(short_local) +
                 "\n\tCode Information OAM PDU, Flags [none]"
                 "\n\t  Remote Information Type (2), length 15"
                 "\n\t    ERROR: illegal length - should be 16" +
                 hex_lines("\n\t  ", concat({{2, 15}, bytes(13, 0)})),
             verbosity(1)},
            {"organisation specific information dumped", organisation,
             oam_head(organisation) +
                 "\n\tCode Information OAM PDU, Flags [none]"
                 "\n\t  Organization specific Information Type (254), length 4\n\t  0x0000:  fe04 abcd"
                 "\n\t  End of TLV marker Information Type (0), length 0",
             verbosity(1)},
            {"an information TLV length of 1", oam(0, 0, from_hex("0101")),
             "OAM, length 6\n\tCode Information OAM PDU, Flags [none]\n\t  Local Information Type (1), length 1"
             "\n\t    ERROR: illegal length - should be >= 2",
             verbosity(1)},
            {"an information TLV past the PDU", oam(0, 0, from_hex("0110 00")),
             "OAM, length 7\n\tCode Information OAM PDU, Flags [none]\n\t  Local Information Type (1), length 16"
             "\n\t\t packet is too short",
             verbosity(1)},
            {"an information TLV past the capture", information,
             oam_head(information) + "\n\tCode Information OAM PDU, Flags [Local Stable, Remote Stable]"
                                     "\n\t  Local Information Type (1), length 16 [|slow]",
             verbosity(1), 12},
            {"event notification", event,
             oam_head(event) + "\n\tCode Event Notification OAM PDU, Flags [none]\n\t  Sequence Number 7" +
                 frame_event_text + "\n\t  End of TLV marker Link Event Type (0), length 0",
             verbosity(1)},
            {"a link event of 39 bytes", short_event,
             oam_head(short_event) +
                 "\n\tCode Event Notification OAM PDU, Flags [none]\n\t  Sequence Number 7"
                 "\n\t  Errored Symbol Period Event Link Event Type (1), length 39"
                 "\n\t    ERROR: illegal length - should be 40" +
                 hex_lines("\n\t  ", concat({{1, 39}, bytes(37, 0)})),
             verbosity(1)},
            {"event notification without its sequence number", oam(0, 1, {0}),
             "OAM, length 5\n\tCode Event Notification OAM PDU, Flags [none]\n\t\t packet is too short", verbosity(1)},
            {"loopback control", oam(0x0001, 4, {1}),
             "OAM, length 5\n\tCode Loopback Control OAM PDU, Flags [Link Fault]"
             "\n\t  Command Enable OAM Remote Loopback (1)",
             verbosity(1)},
            {"loopback control with an unknown command", oam(0, 4, {7}),
             "OAM, length 5\n\tCode Loopback Control OAM PDU, Flags [none]\n\t  Command Unknown (7)", verbosity(1)},
            {"loopback control without a command", oam(0, 4, {}),
             "OAM, length 4\n\tCode Loopback Control OAM PDU, Flags [none]\n\t\t packet is too short", verbosity(1)},
            {"variable request dumped at -v 1", request,
             "OAM, length 7\n\tCode Variable Request OAM PDU, Flags [none]\n\t  0x0000:  0700 0b", verbosity(1)},
            {"variable request not dumped at -v 2", request,
             "OAM, length 7\n\tCode Variable Request OAM PDU, Flags [none]", verbosity(2)},
            {"unknown code", oam(0, 9, {}), "OAM, length 4\n\tCode Unknown (9) OAM PDU, Flags [none]", verbosity(1)},
            {"two bytes after the subtype", from_hex("03 0000"), "OAM, length 3\n\t\t packet is too short",
             verbosity(1)},
        });
}

TEST(slow, reached_from_ethernet)
{
    run_cases({
        {"ethertype 0x8809",
         {frames::ethernet({.destination = "01:80:c2:00:00:02", .type = 0x8809}, lacp)},
         {},
         "LACPv1, length 60\n"},
    });
}

TEST(slow, every_cut_is_marked)
{
    control_test::expect_cuts_marked(slow_print, lacp, " [|slow]");
    control_test::expect_cuts_marked(slow_print, concat({{2, 1}, tlv(1, marker_value), terminator}), " [|slow]");
    control_test::expect_cuts_marked(slow_print, oam(0x0050, 0, concat({local_info, terminator})), " [|slow]");
    control_test::expect_cuts_marked(slow_print, oam(0, 1, concat({from_hex("0007"), frame_event, terminator})),
                                     " [|slow]");
}
