#include "dissect/control/vtp.h"
#include "tests/dissect/control/control_test_support.h"

using app_test::run;
using app_test::verbosity;
using control_test::hex_lines;
using dissect_test::run_cases;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;

namespace
{

// Version 2, the message type, byte 2 and the domain "lab" (or a given length).
bytes header(uint8_t type, uint8_t field, int domain_length = 3)
{
    bytes out = {2, type, field, static_cast<uint8_t>(domain_length)};
    bytes domain = text("lab");
    domain.resize(32);
    return concat({out, domain});
}

// A VLAN information record: length, status, type, name length, id, MTU, SAID,
// the name padded to 4 bytes, then the TLVs.
bytes vlan_info(const std::string& name, const bytes& tlvs, int length = -1)
{
    bytes padded = text(name);
    padded.resize((name.size() + 3) / 4 * 4);
    const size_t n = length < 0 ? 12 + padded.size() + tlvs.size() : static_cast<size_t>(length);
    return concat({{static_cast<uint8_t>(n), 0, 1, static_cast<uint8_t>(name.size())},
                   from_hex("0002 05dc 000186a2"),
                   padded,
                   tlvs});
}

const bytes summary = concat({header(1, 1), from_hex("00000005 c0000209 393330333031303030303030"),
                              from_hex("00112233445566778899aabbccddeeff")});
const std::string summary_head = "VTPv2, Message Summary advertisement (0x01), length 72";

std::string subset_head(size_t length)
{
    return "VTPv2, Message Subset advertisement (0x02), length " + std::to_string(length) +
           "\n\tDomain name: lab, Seq number: 1, Config Rev 5";
}

const std::string vlan_line =
    "\n\tVLAN info status Operational, type Ethernet, VLAN-id 2, MTU 1500, SAID 0x000186a2, Name ";

bytes subset(const std::vector<bytes>& records)
{
    bytes out = concat({header(2, 1), from_hex("00000005")});
    for (const bytes& r : records)
        out = concat({out, r});
    return out;
}

} // namespace

TEST(vtp, messages)
{
    const bytes request = concat({header(3, 0), from_hex("00000007")});
    const bytes join = concat({header(4, 0), from_hex("0000")});
    const bytes unknown = header(9, 4);
    run(vtp_print,
        {
            {"summary by default", summary, summary_head},
            {"summary", summary,
             summary_head + "\n\tDomain name: lab, Followers: 1"
                            "\n\t  Config Rev 5, Updater 192.0.2.9, Timestamp 0x39333033 0x30313030 0x30303030"
                            ", MD5 digest: 00112233445566778899aabbccddeeff",
             verbosity(1)},
            {"advertisement request by default", request, "VTPv2, Message Advertisement request (0x03), length 40"},
            {"advertisement request", request,
             "VTPv2, Message Advertisement request (0x03), length 40\n\tDomain name: lab, Rsvd: 0\n\tStart value: 7",
             verbosity(1)},
            {"join", join, "VTPv2, Message Join message (0x04), length 38\n\tDomain name: lab, Rsvd: 0", verbosity(1)},
            {"unknown type", unknown,
             "VTPv2, Message Unknown message type (0x09), length 36\n\tDomain name: lab, Unknown: 4", verbosity(1)},
            {"35 bytes", bytes(35, 0), " (invalid)"},
            {"35 bytes, 34 captured", bytes(35, 0), " (invalid) [|vtp]", {}, 34},
            {"by default a cut frame is marked", summary, summary_head + " [|vtp]", {}, 71},
            {"the header cut", summary, " [|vtp]", {}, 35},
            {"a domain length of 33", header(4, 0, 33),
             "VTPv2, Message Join message (0x04), length 36\n\tDomain name:  [MgmtD Len 33] (invalid)", verbosity(1)},
            {"a domain length of 0", header(4, 0, 0),
             "VTPv2, Message Join message (0x04), length 36\n\tDomain name:  [MgmtD Len 0] (invalid)", verbosity(1)},
            {"a summary cut in its digest", summary,
             summary_head + "\n\tDomain name: lab, Followers: 1"
                            "\n\t  Config Rev 5, Updater 192.0.2.9, Timestamp 0x39333033 0x30313030 0x30303030 [|vtp]",
             verbosity(1), 70},
            // The bytes after the declared end are there, and not read.
            {"a summary whose length leaves out the updater", summary,
             "VTPv2, Message Summary advertisement (0x01), length 40\n\tDomain name: lab, Followers: 1 (invalid)",
             verbosity(1), std::nullopt, 40},
            {"a summary whose length leaves out the digest", summary,
             "VTPv2, Message Summary advertisement (0x01), length 60\n\tDomain name: lab, Followers: 1"
             "\n\t  Config Rev 5, Updater 192.0.2.9, Timestamp 0x39333033 0x30313030 0x30303030 (invalid)",
             verbosity(1), std::nullopt, 60},
            {"an advertisement request whose length leaves out the start value", request,
             "VTPv2, Message Advertisement request (0x03), length 38\n\tDomain name: lab, Rsvd: 0 (invalid)",
             verbosity(1), std::nullopt, 38},
        });
}

TEST(vtp, subset_advertisements)
{
    const bytes tlvs = from_hex("0601 0001 0301 0003 0701 0001 0901 0007 0a01 0000 0101 0064");
    const bytes full = subset({vlan_info("vlan2", tlvs)});
    const std::string tlv_text =
        "\n\t\tPruning TLV (0x0006) TLV, Enabled (1)\n\t\tSTP type TLV (0x0003) TLV, Auto (3)"
        "\n\t\tBridge Type TLV (0x0007) TLV, SRB (1)\n\t\tMax STE Hop Count TLV (0x0009) TLV, 7"
        "\n\t\tBackup CRF Mode TLV (0x000a) TLV, Not backup (0)"
        "\n\t\tSource-Routing Ring Number TLV (0x0001) TLV" +
        hex_lines("\n\t\t  ", from_hex("0101 0064"));
    const bytes other_values = from_hex("0601 0002 0301 0009 0701 0002 0a01 0001");
    const bytes two = subset({vlan_info("a", {}), vlan_info("vlan0003", other_values), {0}, vlan_info("b", {})});
    run(vtp_print,
        {
            {"by default", full, "VTPv2, Message Subset advertisement (0x02), length 84"},
            {"one VLAN with every TLV", full, subset_head(84) + vlan_line + "vlan2" + tlv_text, verbosity(1)},
            {"a zero record length ends the walk", two,
             subset_head(two.size()) + vlan_line + "a" + vlan_line +
                 "vlan0003\n\t\tPruning TLV (0x0006) TLV, Disabled (2)\n\t\tSTP type TLV (0x0003) TLV, Unknown (9)"
                 "\n\t\tBridge Type TLV (0x0007) TLV, SRT (2)\n\t\tBackup CRF Mode TLV (0x000a) TLV, Backup (1)",
             verbosity(1)},
            {"a record shorter than 12", subset({from_hex("0b00 0100 0002 05dc 0001 86")}),
             subset_head(51) + " (invalid)", verbosity(1)},
            {"a name that does not fit", subset({vlan_info("vlan2", {}, 16)}),
             subset_head(60) + vlan_line + " (invalid)", verbosity(1)},
            {"one byte after the name", subset({vlan_info("v", {0x06}, 17)}),
             subset_head(57) + vlan_line + "v (invalid)", verbosity(1)},
            {"a TLV length of 2", subset({vlan_info("v", from_hex("0602 0001 0000"))}),
             subset_head(62) + vlan_line + "v\n\t\tPruning TLV (0x0006) TLV [TLV length 2 != 1] (invalid)",
             verbosity(1)},
            {"a TLV past the record", subset({vlan_info("v", from_hex("0603 0001 0000"))}),
             subset_head(62) + vlan_line +
                 "v\n\t\tPruning TLV (0x0006) TLV (TLV goes past the end of the packet) (invalid)",
             verbosity(1)},
            {"a record past the capture", full, subset_head(84) + " [|vtp]", verbosity(1), 83},
            {"a record past the message is invalid, not read on into the next",
             concat({subset({vlan_info("v", {}, 20)}), vlan_info("w", {})}),
             subset_head(56) + " (invalid)",
             verbosity(1),
             {},
             56},
            {"a record past the message, which is captured to its end", subset({vlan_info("v", {}, 20)}),
             subset_head(56) + " (invalid)", verbosity(1)},
            {"an invalid record whose message is not captured", subset({vlan_info("vlan2", {}, 16), bytes(8, 0)}),
             subset_head(68) + vlan_line + " (invalid) [|vtp]", verbosity(1), 67},
            {"a length that leaves out the revision", full,
             "VTPv2, Message Subset advertisement (0x02), length 38\n\tDomain name: lab, Seq number: 1 (invalid)",
             verbosity(1), std::nullopt, 38},
        });
}

TEST(vtp, reached_from_snap)
{
    const bytes frame = control_test::cisco_snap_frame(0x2003, summary);
    run_cases({{"Cisco SNAP", {frame}, {}, summary_head + "\n"}});
}

TEST(vtp, every_cut_is_marked)
{
    control_test::expect_cuts_marked(vtp_print, summary, " [|vtp]");
    control_test::expect_cuts_marked(
        vtp_print, subset({vlan_info("vlan2", from_hex("0601 0001 0101 0064")), vlan_info("x", {})}), " [|vtp]");
}
