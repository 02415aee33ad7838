#include "dissect/control/cfm.h"
#include "tests/dissect/control/control_test_support.h"

using app_test::run;
using app_test::verbosity;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;

namespace
{

bytes header(uint8_t md_level, uint8_t opcode, uint8_t flags, uint8_t first_tlv_offset)
{
    return {static_cast<uint8_t>(md_level << 5), opcode, flags, first_tlv_offset};
}

bytes tlv(uint8_t type, const bytes& value, int length = -1)
{
    const uint16_t n = static_cast<uint16_t>(length < 0 ? value.size() : static_cast<size_t>(length));
    return concat({{type, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}, value});
}

const bytes end_tlv = {0};

// A MAID padded to its 48 bytes.
bytes maid(const bytes& names)
{
    bytes m = names;
    m.resize(48, 0);
    return m;
}

const bytes default_maid = maid(concat({{4, 3}, text("dom"), {2, 4}, text("svc1")}));

// A continuity check with sequence number 1 and end point 5.
bytes ccm(uint8_t flags, const bytes& names, const bytes& tlvs, uint8_t first_tlv_offset = 70)
{
    return concat({header(5, 1, flags, first_tlv_offset), from_hex("00000001 0005"), names, bytes(16, 0), tlvs});
}

const bytes status_tlvs = concat({tlv(2, {2}), tlv(4, {1}), end_tlv});

const std::string ccm_head = "CFMv0 Continuity Check Message, MD Level 5, length ";

std::string ccm_text(const std::string& flags, const std::string& names)
{
    return "\n\tFirst TLV offset 70, Flags [" + flags + "]" +
           "\n\t  Sequence Number 0x00000001, MA-End-Point-ID 0x0005" + names;
}

const std::string default_names = "\n\t  MD Name Format Character string (4), MD Name length 3\n\t  MD Name: dom"
                                  "\n\t  MA Name-Format Character string (2), MA name length 4\n\t  MA Name: svc1";

// A loopback message: transaction id 9, then the TLVs.
bytes loopback(const bytes& tlvs)
{
    return concat({header(0, 3, 0, 4), from_hex("00000009"), tlvs});
}

const std::string loopback_head = "CFMv0 Loopback Message, MD Level 0, length ";

// Loopback text up to the TLVs: the dump covers the TLV area's size from the
// transaction id on.
std::string loopback_text(const bytes& frame)
{
    const bytes after_header(frame.begin() + 4, frame.end() - 4);
    return loopback_head + std::to_string(frame.size()) + "\n\tFirst TLV offset 4" +
           control_test::hex_lines("\n\t  ", after_header);
}

} // namespace

TEST(cfm, header)
{
    const bytes frame = ccm(0x84, default_maid, status_tlvs);
    run(cfm_print,
        {
            {"continuity check by default", frame, ccm_head + "83"},
            {"three bytes", header(0, 1, 0, 0), "\n\t\t packet is too short", {}, {}, 3},
            {"header not captured", frame, " [|cfm]", {}, 3},
            {"version 1", from_hex("2101 0000"), "CFMv1 not supported, length 4"},
            {"unknown opcode", header(0, 9, 0, 0), "CFMv0 unknown (9), MD Level 0, length 4"},
            {"first TLV offset past the PDU", header(7, 3, 0, 200),
             "CFMv0 Loopback Message, MD Level 7, length 4"
             "\n\tFirst TLV offset 200 (too large, must be <= 0)",
             verbosity(1)},
            {"unknown opcode, -v", concat({header(0, 9, 0, 2), from_hex("abcd"), end_tlv}),
             "CFMv0 unknown (9), MD Level 0, length 7\n\tFirst TLV offset 2\n\t  0x0000:  ab\n\tEnd TLV (0x00)",
             verbosity(1)},
        });
}

TEST(cfm, continuity_check)
{
    auto names = [](const bytes& b) { return maid(b); };
    run(cfm_print,
        {
            {"with RDI and interval 4", ccm(0x84, default_maid, status_tlvs),
             ccm_head + "83" + "\n\tFirst TLV offset 70, Flags [CCM Interval 4, RDI]" +
                 "\n\t  CCM Interval 1.000s, min CCM Lifetime 3.250s, max CCM Lifetime 3.500s" +
                 "\n\t  Sequence Number 0x00000001, MA-End-Point-ID 0x0005" + default_names +
                 "\n\tPort status TLV (0x02), length 1, Status: Up (2)" +
                 "\n\tInterface status TLV (0x04), length 1, Status: Up (1)\n\tEnd TLV (0x00)",
             verbosity(1)},
            {"interval 1", ccm(0x01, default_maid, end_tlv),
             ccm_head + "75" + "\n\tFirst TLV offset 70, Flags [CCM Interval 1]" +
                 "\n\t  CCM Interval 0.003s, min CCM Lifetime 0.011s, max CCM Lifetime 0.012s" +
                 "\n\t  Sequence Number 0x00000001, MA-End-Point-ID 0x0005" + default_names + "\n\tEnd TLV (0x00)",
             verbosity(1)},
            {"interval 7", ccm(0x07, default_maid, end_tlv),
             ccm_head + "75" + "\n\tFirst TLV offset 70, Flags [CCM Interval 7]" +
                 "\n\t  CCM Interval 600.000s, min CCM Lifetime 1950.000s, max CCM Lifetime 2100.000s" +
                 "\n\t  Sequence Number 0x00000001, MA-End-Point-ID 0x0005" + default_names + "\n\tEnd TLV (0x00)",
             verbosity(1)},
            {"first TLV offset 69", ccm(0, default_maid, end_tlv, 69),
             ccm_head + "75\n\tFirst TLV offset 69 (too small 1, must be >= 70)", verbosity(1)},
            {"fields cut by the capture", ccm(0, default_maid, end_tlv), ccm_head + "75\n\tFirst TLV offset 70 [|cfm]",
             verbosity(1), 50},
            {"no MD name", ccm(0, names(concat({{1, 2, 2}, text("ab")})), end_tlv),
             ccm_head + "75" +
                 ccm_text("CCM Interval 0", "\n\t  MD Name Format No MD Name present (1)"
                                            "\n\t  MA Name-Format Character string (2), MA name length 2"
                                            "\n\t  MA Name: ab") +
                 "\n\tEnd TLV (0x00)",
             verbosity(1)},
            {"MD name of 43 bytes", ccm(0, names(concat({{2, 43}, bytes(43, 'a'), {2, 1, 'x'}})), end_tlv),
             ccm_head + "75" +
                 ccm_text("CCM Interval 0", "\n\t  MD Name Format DNS string (2), MD Name length 43\n\t  MD Name: " +
                                                std::string(43, 'a') +
                                                "\n\t  MA Name-Format Character string (2), MA name length 1"
                                                "\n\t  MA Name: x") +
                 "\n\tEnd TLV (0x00)",
             verbosity(1)},
            {"MD name of 44 bytes", ccm(0, names(concat({{2, 44}, bytes(44, 'a')})), end_tlv),
             ccm_head + "75" +
                 ccm_text("CCM Interval 0",
                          "\n\t  MD Name Format DNS string (2), MD Name length 44 (too large, must be <= 43)"),
             verbosity(1)},
            {"MD name of a MAC and an integer, length 8",
             ccm(0, names(from_hex("03 08 0200000000010001 02 01 78")), end_tlv),
             ccm_head + "75" +
                 ccm_text("CCM Interval 0",
                          "\n\t  MD Name Format MAC + 16Bit Integer (3), MD Name length 8"
                          "\n\t  MD Name: \n\t  MAC (length invalid)"
                          "\n\t  MA Name-Format Character string (2), MA name length 1\n\t  MA Name: x") +
                 "\n\tEnd TLV (0x00)",
             verbosity(1)},
            {"MD name of a MAC, length 6", ccm(0, names(from_hex("03 06 020000000001 02 01 78")), end_tlv),
             ccm_head + "75" +
                 ccm_text("CCM Interval 0",
                          "\n\t  MD Name Format MAC + 16Bit Integer (3), MD Name length 6"
                          "\n\t  MD Name: \n\t  MAC 02:00:00:00:00:01"
                          "\n\t  MA Name-Format Character string (2), MA name length 1\n\t  MA Name: x") +
                 "\n\tEnd TLV (0x00)",
             verbosity(1)},
            {"MD name of format 0 dumped", ccm(0, names(from_hex("00 02 abcd 02 01 78")), end_tlv),
             ccm_head + "75" +
                 ccm_text("CCM Interval 0",
                          "\n\t  MD Name Format IEEE 802.1 (0), MD Name length 2"
                          "\n\t  MD Name: \n\t    0x0000:  abcd"
                          "\n\t  MA Name-Format Character string (2), MA name length 1\n\t  MA Name: x") +
                 "\n\tEnd TLV (0x00)",
             verbosity(1)},
            {"MA name of an integer dumped", ccm(0, names(from_hex("01 03 02 0001")), end_tlv),
             ccm_head + "75" +
                 ccm_text("CCM Interval 0", "\n\t  MD Name Format No MD Name present (1)"
                                            "\n\t  MA Name-Format 16Bit Integer (3), MA name length 2\n\t  MA Name: "
                                            "\n\t    0x0000:  0001") +
                 "\n\tEnd TLV (0x00)",
             verbosity(1)},
            {"MA name too large", ccm(0, names(from_hex("01 02 2e")), end_tlv),
             ccm_head + "75" +
                 ccm_text("CCM Interval 0", "\n\t  MD Name Format No MD Name present (1)"
                                            "\n\t  MA Name-Format Character string (2), MA name length 46 "
                                            "(too large, must be <= 45)"),
             verbosity(1)},
        });
}

TEST(cfm, linktrace)
{
    const bytes ltm = concat({header(0, 5, 0x80, 17), from_hex("11223344 40 020000000001 020000000002"), end_tlv});
    const bytes ltr = concat({header(1, 4, 0x60, 6), from_hex("00000007 3f 01"), end_tlv});
    run(cfm_print,
        {
            {"linktrace message", ltm,
             "CFMv0 Linktrace Message, MD Level 0, length 22\n\tFirst TLV offset 17, Flags [Use Forwarding-DB only]"
             "\n\t  Transaction-ID 0x11223344, ttl 64\n\t  Original-MAC 02:00:00:00:00:01, Target-MAC 02:00:00:00:00:02"
             "\n\tEnd TLV (0x00)",
             verbosity(1)},
            {"linktrace message, offset 16", concat({header(0, 5, 0, 16), bytes(17, 0)}),
             "CFMv0 Linktrace Message, MD Level 0, length 21\n\tFirst TLV offset 16 (too small 4, must be >= 17)",
             verbosity(1)},
            {"linktrace reply", ltr,
             "CFMv0 Linktrace Reply, MD Level 1, length 11\n\tFirst TLV offset 6, Flags [FwdYes, Terminal MEP]"
             "\n\t  Transaction-ID 0x00000007, ttl 63\n\t  Replay-Action Exact Match (1)\n\tEnd TLV (0x00)",
             verbosity(1)},
            {"linktrace reply with an unknown action", concat({header(1, 4, 0, 6), from_hex("00000007 3f 09")}),
             "CFMv0 Linktrace Reply, MD Level 1, length 10\n\tFirst TLV offset 6, Flags [none]"
             "\n\t  Transaction-ID 0x00000007, ttl 63\n\t  Replay-Action Unknown (9)",
             verbosity(1)},
            {"linktrace reply, offset 5", concat({header(0, 4, 0, 5), bytes(6, 0)}),
             "CFMv0 Linktrace Reply, MD Level 0, length 10\n\tFirst TLV offset 5 (too small 5, must be >= 6)",
             verbosity(1)},
        });
}

TEST(cfm, loopback_and_tlvs)
{
    const bytes data = loopback(concat({tlv(3, from_hex("abcd")), end_tlv}));
    const bytes after_end = loopback(concat({end_tlv, tlv(3, from_hex("abcd"))}));
    const bytes org = loopback(concat({tlv(31, from_hex("00120f 01 aa")), end_tlv}));
    const bytes unknown = loopback(concat({tlv(9, {}), end_tlv}));
    const bytes long_tlv = loopback(tlv(3, from_hex("abcd"), 3));
    const bytes short_org = loopback(concat({tlv(31, from_hex("00120f")), end_tlv}));
    const bytes empty_status = loopback(concat({tlv(2, {}), end_tlv}));
    const bytes lone_type = loopback(from_hex("03 00"));
    const bytes ports = loopback(concat({tlv(2, {1}), tlv(4, {9}), end_tlv}));
    run(cfm_print,
        {
            {"a data TLV is dumped", data,
             loopback_text(data) + "\n\tData TLV (0x03), length 2\n\t  0x0000:  abcd"
                                   "\n\tEnd TLV (0x00)",
             verbosity(1)},
            {"an End TLV stops the walk", after_end, loopback_text(after_end) + "\n\tEnd TLV (0x00)", verbosity(1)},
            {"organisation specific", org,
             loopback_text(org) + "\n\tOrganization Specific TLV (0x1f), length 5, Vendor: IEEE 802.3 Private (4623), "
                                  "Sub-Type 1\n\t  0x0000:  0012 0f01 aa\n\tEnd TLV (0x00)",
             verbosity(1)},
            {"organisation specific of 3 bytes ends the PDU", short_org,
             loopback_text(short_org) + "\n\tOrganization Specific TLV (0x1f), length 3 (too short, must be >= 4)",
             verbosity(1)},
            {"statuses, blocked and unknown", ports,
             loopback_text(ports) + "\n\tPort status TLV (0x02), length 1, Status: Blocked (1)"
                                    "\n\tInterface status TLV (0x04), length 1, Status: Unknown (9)\n\tEnd TLV (0x00)",
             verbosity(1)},
            {"statuses dumped at -v 2", ports,
             loopback_text(ports) + "\n\tPort status TLV (0x02), length 1, Status: Blocked (1)\n\t  0x0000:  01"
                                    "\n\tInterface status TLV (0x04), length 1, Status: Unknown (9)\n\t  0x0000:  09"
                                    "\n\tEnd TLV (0x00)",
             verbosity(2)},
            {"an empty port status ends the PDU", empty_status,
             loopback_text(empty_status) + "\n\tPort status TLV (0x02), length 0 (too short, must be >= 1)",
             verbosity(1)},
            {"unknown TLV", unknown, loopback_text(unknown) + "\n\tUnknown TLV (0x09), length 0\n\tEnd TLV (0x00)",
             verbosity(1)},
            {"a TLV longer than the PDU", long_tlv,
             loopback_text(long_tlv) + "\n\tData TLV (0x03), length 3\n\t\t packet is too short", verbosity(1)},
            {"a TLV area that starts past the capture", data,
             loopback_head + "14\n\tFirst TLV offset 4"
                             "\n\t  0x0000:  0000 [|cfm]",
             verbosity(1), 6},
            {"no TLV area, opcode fields past the capture", loopback({}), loopback_head + "8\n\tFirst TLV offset 4",
             verbosity(1), 6},
            {"a TLV value past the capture", data, loopback_text(data) + "\n\tData TLV (0x03), length 2 [|cfm]",
             verbosity(1), 12},
            {"a TLV header without its length", lone_type,
             loopback_text(lone_type) + "\n\tData TLV (0x03)"
                                        "\n\t\t packet is too short",
             verbosity(1)},
        });
}

TEST(cfm, sender_id)
{
    auto pdu = [](const bytes& value) { return loopback(concat({tlv(1, value), end_tlv})); };
    auto expect = [](const bytes& frame, const std::string& body) {
        return loopback_text(frame) + "\n\tSender ID TLV (0x01), length " + std::to_string(frame.size() - 12) + body;
    };
    const bytes empty = pdu({});
    const bytes no_chassis = pdu({0});
    const bytes mac = pdu(from_hex("06 04 020000000001 00"));
    const bytes short_mac = pdu(from_hex("05 04 0200000000"));
    const bytes ipv4 = pdu(from_hex("05 05 01c0000201"));
    const bytes bad_ipv6 = pdu(from_hex("05 05 02c0000201"));
    const bytes other_family = pdu(from_hex("03 05 030102 00"));
    const bytes local = pdu(concat({{2, 7}, text("sw")}));
    const bytes reserved_type = pdu(from_hex("01 00 aa"));
    const bytes chassis_too_long = pdu(from_hex("04 07 6162"));
    const bytes type_missing = pdu(from_hex("04"));
    const bytes management = pdu(from_hex("00 02 abcd 04 c0000201"));
    const bytes length_missing = pdu(from_hex("00 02 abcd"));
    const bytes domain_too_long = pdu(from_hex("00 05 abcd"));
    const bytes address_too_long = pdu(from_hex("00 01 ab 05 c0"));
    run(cfm_print,
        {
            {"empty", empty, expect(empty, " (too short, must be >= 1)\n\tEnd TLV (0x00)"), verbosity(1)},
            {"no chassis id", no_chassis, expect(no_chassis, "\n\tEnd TLV (0x00)"), verbosity(1)},
            {"MAC chassis id", mac,
             expect(mac, "\n\t  Chassis-ID Type MAC address (4), Chassis-ID length 6\n\t  MAC 02:00:00:00:00:01"
                         "\n\t  Management Address Domain Length 0\n\tEnd TLV (0x00)"),
             verbosity(1)},
            {"MAC chassis id of 5 bytes: the dump covers nothing left", short_mac,
             expect(short_mac, "\n\t  Chassis-ID Type MAC address (4), Chassis-ID length 5 (invalid MAC address length)"
                               "\n\tEnd TLV (0x00)"),
             verbosity(1)},
            {"IPv4 chassis id", ipv4,
             expect(ipv4, "\n\t  Chassis-ID Type Network address (5), Chassis-ID length 5"
                          "\n\t  Network Address Type IPv4 (1), 192.0.2.1\n\tEnd TLV (0x00)"),
             verbosity(1)},
            {"IPv6 chassis id of 4 bytes", bad_ipv6,
             expect(bad_ipv6, "\n\t  Chassis-ID Type Network address (5), Chassis-ID length 5"
                              "\n\t  Network Address Type IPv6 (2)(invalid IPv6 address length 4)\n\tEnd TLV (0x00)"),
             verbosity(1)},
            {"chassis id of another family", other_family,
             expect(other_family, "\n\t  Chassis-ID Type Network address (5), Chassis-ID length 3"
                                  "\n\t  Network Address Type NSAP (3)\n\t  Management Address Domain Length 0"
                                  "\n\tEnd TLV (0x00)"),
             verbosity(1)},
            {"locally assigned chassis id", local,
             expect(local, "\n\t  Chassis-ID Type Locally assigned (7), Chassis-ID length 2sw\n\tEnd TLV (0x00)"),
             verbosity(1)},
            {"reserved chassis id type", reserved_type,
             expect(reserved_type, "\n\t  Chassis-ID Type Reserved (0), Chassis-ID length 1\n\tEnd TLV (0x00)"),
             verbosity(1)},
            {"chassis id longer than the TLV", chassis_too_long,
             expect(chassis_too_long, "\n\t  Chassis-ID Type Locally assigned (7), Chassis-ID length 4"
                                      "\n\t  (TLV too short)\n\tEnd TLV (0x00)"),
             verbosity(1)},
            {"chassis id type missing", type_missing, expect(type_missing, "\n\t  (TLV too short)\n\tEnd TLV (0x00)"),
             verbosity(1)},
            {"management domain and address", management,
             expect(management, "\n\t  Management Address Domain Length 2\n\t  Management Address Domain: 0x0000:  abcd"
                                "\n\t  Management Address Length 4\n\t  Management Address: 0x0000:  c000 0201"
                                "\n\tEnd TLV (0x00)"),
             verbosity(1)},
            {"management address length missing", length_missing,
             expect(length_missing,
                    "\n\t  Management Address Domain Length 2\n\t  Management Address Domain: 0x0000:  abcd"
                    " (Management Address Length is missing)\n\tEnd TLV (0x00)"),
             verbosity(1)},
            {"management domain longer than the TLV", domain_too_long,
             expect(domain_too_long, "\n\t  Management Address Domain Length 5\n\t  (TLV too short)\n\tEnd TLV (0x00)"),
             verbosity(1)},
            {"management address longer than the TLV ends the PDU", address_too_long,
             expect(address_too_long,
                    "\n\t  Management Address Domain Length 1\n\t  Management Address Domain: 0x0000:  ab"
                    "\n\t  Management Address Length 5\n\t  (TLV too short)"),
             verbosity(1)},
        });
}

TEST(cfm, reached_from_ethernet)
{
    const bytes pdu = ccm(0x84, default_maid, status_tlvs);
    run_cases({
        {"ethertype 0x8902", {frames::ethernet({.type = 0x8902}, pdu)}, {}, ccm_head + "83\n"},
        {"ethertype 0xabcd", {frames::ethernet({.type = 0xabcd}, pdu)}, {}, ccm_head + "83\n"},
    });
}

TEST(cfm, every_cut_is_marked)
{
    const bytes tlvs = concat({tlv(1, from_hex("06 04 020000000001 02 abcd 04 c0000201")), tlv(2, {2}), tlv(4, {1}),
                               tlv(31, from_hex("00120f 01 aa")), tlv(3, from_hex("abcd")), end_tlv});
    control_test::expect_cuts_marked(cfm_print, ccm(0x84, default_maid, tlvs), " [|cfm]");
    control_test::expect_cuts_marked(
        cfm_print, concat({header(0, 5, 0x80, 17), from_hex("11223344 40 020000000001 020000000002"), tlvs}),
        " [|cfm]");
}
