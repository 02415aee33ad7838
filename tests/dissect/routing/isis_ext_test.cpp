#include <gtest/gtest.h>

#include "tests/dissect/routing/osi_test.h"

using frames::bytes;
using frames::concat;
using frames::from_hex;
using namespace osi_test;

namespace
{

const std::string indent = "\n\t      ";
const std::string sub = "\n\t        ";
const bytes neighbour = from_hex("19216800100200");
const std::string neighbour_line = indent + "IS Neighbor: 1921.6800.1002.00, Metric: 10";
const bytes gigabit = from_hex("4cee6b28"); // 1.25e8 bytes per second
const std::string gigabit_text = "1000.000 Mbps";

bytes repeat(const bytes& b, int times)
{
    bytes out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

// An extended IS reachability TLV with one neighbour at metric 10.
bytes is_reach(const bytes& subtlvs)
{
    return tlv(22, concat({neighbour, from_hex("00000a"), {static_cast<uint8_t>(subtlvs.size())}, subtlvs}));
}

std::string is_reach_text(const bytes& subtlvs, const std::string& subtlv_text)
{
    return tlv_line("Extended IS Reachability", 22, 11 + subtlvs.size()) + neighbour_line + ", sub-TLVs present (" +
           std::to_string(subtlvs.size()) + ")" + subtlv_text;
}

std::string lines(const std::string& format_head, const std::string& tail, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += format_head + std::to_string(i) + tail;
    return text;
}

} // namespace

TEST(isis_ext, is_reachability)
{
    const bytes none = tlv(22, concat({neighbour, from_hex("00000a 00")}));
    const bytes alias = tlv(24, concat({neighbour, from_hex("00")}));
    const bytes mt = tlv(222, concat({from_hex("0002"), neighbour, from_hex("00000a 00")}));
    run_tlv_cases({
        {"no sub-TLVs", none, tlv_line("Extended IS Reachability", 22, 11) + neighbour_line + ", no sub-TLVs present"},
        {"alias: no metric", alias,
         tlv_line("IS Alias ID", 24, 8) + indent + "IS Neighbor: 1921.6800.1002.00, no sub-TLVs present"},
        {"multi-topology", mt,
         tlv_line("Multi Topology IS Reachability", 222, 13) + indent + "IPv6 unicast Topology (0x002), Flags: [none]" +
             neighbour_line + ", no sub-TLVs present"},
        {"two neighbours", tlv(22, repeat(concat({neighbour, from_hex("00000a 00")}), 2)),
         tlv_line("Extended IS Reachability", 22, 22) + neighbour_line + ", no sub-TLVs present" + neighbour_line +
             ", no sub-TLVs present"},
        {"an entry longer than its TLV, then a whole TLV", tlvs({tlv(22, concat({neighbour, from_hex("0000")})), none}),
         tlv_line("Extended IS Reachability", 22, 9) + indent +
             "IS Neighbor: 1921.6800.1002.00 [remaining tlv length 9 < 10] (invalid)" +
             tlv_line("Extended IS Reachability", 22, 11) + neighbour_line + ", no sub-TLVs present"},
        {"a topology the TLV's length leaves out, then a whole TLV", tlvs({tlv(222, from_hex("00")), none}),
         tlv_line("Multi Topology IS Reachability", 222, 1) + " (invalid)" +
             tlv_line("Extended IS Reachability", 22, 11) + neighbour_line + ", no sub-TLVs present"},
    });
}

TEST(isis_ext, traffic_engineering_subtlvs)
{
    const bytes identifiers = from_hex("03 04 00000001  04 08 00000001 00000002  06 04 0a000001  08 04 0a000002");
    const bytes bandwidths = concat({from_hex("09 04"), gigabit, from_hex("0a 04"), gigabit});
    const bytes unreserved = concat({from_hex("0b 20"), repeat(gigabit, 8)});
    const bytes unreserved_31 = concat({from_hex("0b 1f"), bytes(unreserved.begin() + 2, unreserved.end() - 1)});
    const bytes attributes = from_hex("12 03 00000a  13 02 0005  14 02 02 03  1d 06 00000a 01 0002");
    const bytes constraints = concat({from_hex("16 09 00"), gigabit, gigabit});
    const bytes unknown = from_hex("fa 02 abcd");
    run_tlv_cases({
        {"identifiers and addresses", is_reach(identifiers),
         is_reach_text(identifiers, sub + "Administrative groups subTLV #3, length: 4, 0x00000001" + sub +
                                        "Link Local/Remote Identifier subTLV #4, length: 8, 0x00000001, 0x00000002" +
                                        sub + "IPv4 interface address subTLV #6, length: 4, 10.0.0.1" + sub +
                                        "IPv4 neighbor address subTLV #8, length: 4, 10.0.0.2")},
        {"bandwidths", is_reach(bandwidths),
         is_reach_text(bandwidths, sub + "Maximum link bandwidth subTLV #9, length: 4, " + gigabit_text + sub +
                                       "Reservable link bandwidth subTLV #10, length: 4, " + gigabit_text)},
        {"unreserved bandwidth", is_reach(unreserved),
         is_reach_text(unreserved, sub + "Unreserved bandwidth subTLV #11, length: 32" +
                                       lines(sub + "  TE-Class ", ": " + gigabit_text, 8))},
        {"unreserved bandwidth of 31 bytes: header only", is_reach(unreserved_31),
         is_reach_text(unreserved_31, sub + "Unreserved bandwidth subTLV #11, length: 31")},
        {"metric, attributes, protection, SPB metric", is_reach(attributes),
         is_reach_text(attributes, sub + "Traffic Engineering Metric subTLV #18, length: 3, 10" + sub +
                                       "Link Attribute subTLV #19, length: 2, [ Local Protection Available, Local "
                                       "maintenance required ] (0x0005)" +
                                       sub + "Link Protection Type subTLV #20, length: 2, Unprotected, Priority 3" +
                                       sub + "SPB Metric subTLV #29, length: 6, LM: 10, P: 1, P-ID: 2")},
        {"bandwidth constraints", is_reach(constraints),
         is_reach_text(constraints, sub + "Bandwidth Constraints subTLV #22, length: 9" + sub +
                                        "Bandwidth Constraints Model ID: Russian dolls (0)" +
                                        lines(sub + "  Bandwidth constraint CT", ": " + gigabit_text, 2))},
        {"unknown sub-TLV", is_reach(unknown),
         is_reach_text(unknown, sub + "Reserved for cisco specific extensions subTLV #250, length: 2" +
                                    dump(from_hex("abcd"), "\n\t\t    "))},
    });
}

TEST(isis_ext, switching_capability_and_adjacency_sids)
{
    const bytes max_lsp = repeat(gigabit, 8);
    const bytes psc = concat({from_hex("15 2a 01 01 0000"), max_lsp, gigabit, from_hex("05dc")});
    const bytes tdm = concat({from_hex("15 2c 64 05 0000"), max_lsp, gigabit, from_hex("01 000000")});
    const bytes lambda = concat({from_hex("15 26 96 08 0000"), max_lsp, from_hex("abcd")});
    const std::string max_text =
        sub + "  Max LSP Bandwidth:" + lines(sub + "    priority level ", ": " + gigabit_text, 8);
    const bytes label = from_hex("20 0b 30 05 192168001002 003e80");
    const bytes index = from_hex("20 0c 00 05 192168001002 00000064");
    const bytes value_only = from_hex("20 0b 20 05 192168001002 003e80");
    // Lengths that leave the label or the index out: the next sub-TLV's bytes
    // are not taken for it.
    const bytes short_label = from_hex("20 08 30 05 192168001002 1203 abcdef");
    const bytes short_index = from_hex("20 0b 00 05 192168001002 003e80");
    const std::string adjacency_head = sub + "  Weight: 5" + sub + "  Neighbor System-ID: 1921.6800.1002";
    run_tlv_cases({
        {"packet switching", is_reach(psc),
         is_reach_text(psc, sub + "Interface Switching Capability subTLV #21, length: 42" + sub +
                                "  Interface Switching Capability:Packet-Switch Capable-1, LSP Encoding: Packet" +
                                max_text + sub + "  Min LSP Bandwidth: " + gigabit_text + sub +
                                "  Interface MTU: 1500")},
        {"time-division multiplexing", is_reach(tdm),
         is_reach_text(tdm, sub + "Interface Switching Capability subTLV #21, length: 44" + sub +
                                "  Interface Switching Capability:Time-Division-Multiplex, LSP Encoding: SDH ITU-T "
                                "G.707/SONET ANSI T1.105" +
                                max_text + sub + "  Min LSP Bandwidth: " + gigabit_text + sub +
                                "  Indication Arbitrary SONET/SDH")},
        {"other capabilities dump the rest", is_reach(lambda),
         is_reach_text(lambda,
                       sub + "Interface Switching Capability subTLV #21, length: 38" + sub +
                           "  Interface Switching Capability:Lambda-Switch Capable, LSP Encoding: Lambda (photonic)" +
                           max_text + dump(from_hex("abcd"), "\n\t\t    "))},
        {"LAN adjacency SID with a label", is_reach(label),
         is_reach_text(label, sub + "LAN Adjacency Segment Identifier subTLV #32, length: 11" + sub +
                                  "  Flags: [Value, Local significance]" + adjacency_head + sub + "  Label: 16000")},
        {"LAN adjacency SID with an index", is_reach(index),
         is_reach_text(index, sub + "LAN Adjacency Segment Identifier subTLV #32, length: 12" + sub +
                                  "  Flags: [none]" + adjacency_head + sub + "  Index: 100")},
        {"value flag without the local flag", is_reach(value_only),
         is_reach_text(value_only, sub + "LAN Adjacency Segment Identifier subTLV #32, length: 11" + sub +
                                       "  Flags: [Value]" + adjacency_head + " (invalid)")},
        {"label outside the length", is_reach(short_label),
         is_reach_text(short_label, sub + "LAN Adjacency Segment Identifier subTLV #32, length: 8" + sub +
                                        "  Flags: [Value, Local significance]" + adjacency_head + " (invalid)" + sub +
                                        "Traffic Engineering Metric subTLV #18, length: 3, 11259375")},
        {"index outside the length", is_reach(short_index),
         is_reach_text(short_index, sub + "LAN Adjacency Segment Identifier subTLV #32, length: 11" + sub +
                                        "  Flags: [none]" + adjacency_head + " (invalid)")},
    });
}

TEST(isis_ext, malformed_subtlv_areas)
{
    // Sub-TLV total 3: no whole sub-TLV header fits after the first.
    const bytes leftover =
        tlv(22, concat({neighbour, from_hex("00000a 03 fa 00 ff"), neighbour, from_hex("00000a 00")}));
    // The sub-TLV claims more than the announced total.
    const bytes over_total = tlv(22, concat({neighbour, from_hex("00000a 04 03 04 00000001")}));
    // The total runs past the TLV.
    const bytes over_tlv = tlv(22, concat({neighbour, from_hex("00000a 0a 03 04 00000001")}));
    const bytes hostname = tlv(137, frames::text("r1"));
    const std::string hostname_text = tlv_line("Hostname", 137, 2) + indent + "Hostname: r1";
    run_tlv_cases({
        {"remaining total shorter than a header", leftover,
         tlv_line("Extended IS Reachability", 22, 25) + neighbour_line + ", sub-TLVs present (3)" + sub +
             "Reserved for cisco specific extensions subTLV #250, length: 0" + sub +
             "Remaining data in subTLVs shorter than a subTLV header" + neighbour_line + ", no sub-TLVs present"},
        {"sub-TLV longer than the total", over_total,
         tlv_line("Extended IS Reachability", 22, 17) + neighbour_line + ", sub-TLVs present (4)" + sub +
             "Administrative groups subTLV #3, length: 4 (remaining data in subTLVs shorter than the current subTLV)"
             " [remaining tlv length 2 < 7] (invalid)"},
        {"sub-TLV longer than the TLV", tlvs({over_tlv, hostname}),
         tlv_line("Extended IS Reachability", 22, 17) + neighbour_line + ", sub-TLVs present (10)" + sub +
             "Administrative groups subTLV #3, length: 4, 0x00000001" + sub +
             "Remaining data in TLV shorter than a subTLV header" + hostname_text},
    });
}

TEST(isis_ext, ip_reachability)
{
    const bytes v4 = from_hex("0000000a 18 0a0001");
    const bytes v4_default = from_hex("00000001 00");
    const bytes v4_tagged = from_hex("00000014 d8 0a0002 06 01 04 0000002a");
    const std::string v4_text = indent + "IPv4 prefix:        10.0.1.0/24, Distribution: up, Metric: 10";
    const bytes v6 = from_hex("0000000a 40 40 20010db800000000");
    const bytes v6_sid = from_hex("0000000a 20 40 20010db800010000 08 03 06 40 00 00000064");
    const std::string v6_text = indent + "IPv6 prefix: 2001:db8::/64, Distribution: up, Metric: 10, External";
    run_tlv_cases({
        {"IPv4 prefixes", tlv(135, concat({v4, v4_default})),
         tlv_line("Extended IPv4 Reachability", 135, 13) + v4_text + indent +
             "IPv4 prefix:         0.0.0.0/0, Distribution: up, Metric: 1"},
        {"IPv4 prefix, down, with a tag", tlv(135, v4_tagged),
         tlv_line("Extended IPv4 Reachability", 135, 15) + indent +
             "IPv4 prefix:        10.0.2.0/24, Distribution: down, Metric: 20, sub-TLVs present (6)" + sub +
             "32-Bit Administrative tag subTLV #1, length: 4, 0x0000002a (=42)"},
        {"multi-topology IPv4", tlv(235, concat({from_hex("0000"), v4})),
         tlv_line("Multi-Topology IPv4 Reachability", 235, 10) + indent +
             "IPv4 unicast Topology (0x000), Flags: [none]" + v4_text},
        {"IPv6 external", tlv(236, v6), tlv_line("IPv6 reachability", 236, 14) + v6_text},
        {"IPv6 with a prefix SID", tlv(236, v6_sid),
         tlv_line("IPv6 reachability", 236, 23) + indent +
             "IPv6 prefix: 2001:db8:1::/64, Distribution: up, Metric: 10, Internal, sub-TLVs present (8)" + sub +
             "Prefix SID subTLV #3, length: 6, Flags [Node], Algo SPF (0), index 100"},
        {"multi-topology IPv6", tlv(237, concat({from_hex("0002"), v6})),
         tlv_line("Multi-Topology IP6 Reachability", 237, 16) + indent +
             "IPv6 unicast Topology (0x002), Flags: [none]" + v6_text},
        // Malformed, not cut: the TLV's length still finds the next one.
        {"bad IPv4 prefix length ends the TLV",
         tlvs({tlv(135, from_hex("0000000a 21 0a000000 00")), tlv(137, frames::text("r1"))}),
         tlv_line("Extended IPv4 Reachability", 135, 10) + indent + "IPv4 prefix: bad bit length 33" +
             tlv_line("Hostname", 137, 2) + indent + "Hostname: r1"},
        {"bad IPv4 prefix length 63", tlv(135, from_hex("0000000a 3f 0a000000 00")),
         tlv_line("Extended IPv4 Reachability", 135, 10) + indent + "IPv4 prefix: bad bit length 63"},
        {"bad IPv6 prefix length", tlv(236, from_hex("0000000a 00 81")),
         tlv_line("IPv6 reachability", 236, 6) + indent + "IPv6 prefix: bad bit length 129"},
        // The prefix is not read from the next TLV's bytes.
        {"an entry longer than its TLV", tlvs({tlv(135, from_hex("0000000a 18")), tlv(137, frames::text("r1"))}),
         tlv_line("Extended IPv4 Reachability", 135, 5) + " [remaining tlv length 5 < 8] (invalid)" +
             tlv_line("Hostname", 137, 2) + indent + "Hostname: r1"},
        {"sub-TLVs announced past the TLV",
         tlvs({tlv(135, from_hex("0000000a 58 0a0001 0a 01 04 0000002a")), tlv(137, frames::text("r1"))}),
         tlv_line("Extended IPv4 Reachability", 135, 15) + v4_text + ", sub-TLVs present (10)" + sub +
             "32-Bit Administrative tag subTLV #1, length: 4, 0x0000002a (=42) [remaining tlv length 15 < 19] "
             "(invalid)" +
             tlv_line("Hostname", 137, 2) + indent + "Hostname: r1"},
    });
}

TEST(isis_ext, prefix_subtlvs)
{
    auto entry = [](const bytes& subtlvs) {
        return tlv(135, concat({from_hex("0000000a 58 0a0001"), {static_cast<uint8_t>(subtlvs.size())}, subtlvs}));
    };
    auto text = [](const bytes& subtlvs, const std::string& rest) {
        return tlv_line("Extended IPv4 Reachability", 135, 9 + subtlvs.size()) + indent +
               "IPv4 prefix:        10.0.1.0/24, Distribution: up, Metric: 10, sub-TLVs present (" +
               std::to_string(subtlvs.size()) + ")" + rest;
    };
    const bytes label = from_hex("03 05 48 01 003e80");
    const bytes wide_tags = from_hex("02 08 0000000100000002 75 04 00000005");
    const bytes unknown = from_hex("09 02 abcd");
    const bytes short_sid = from_hex("03 05 40 00 000064");
    const bytes over_total = from_hex("01 06 0000002a");
    const bytes next = tlv(135, from_hex("0000000a 18 0a0002"));
    run_tlv_cases({
        {"prefix SID with a label", entry(label),
         text(label, sub + "Prefix SID subTLV #3, length: 5, Flags [Node, Value], Algo strict-SPF (1), label 16000")},
        {"64-bit tag and colour", entry(wide_tags),
         text(wide_tags, sub + "64-Bit Administrative tag subTLV #2, length: 8, 0x0000000100000002" + sub +
                             "Management Prefix Color subTLV #117, length: 4, 0x00000005 (=5)")},
        {"unknown sub-TLV", entry(unknown),
         text(unknown, sub + "unknown subTLV #9, length: 2" + dump(from_hex("abcd"), "\n\t\t    "))},
        {"index SID of 5 bytes, then a whole sub-TLV", entry(concat({short_sid, label})),
         text(concat({short_sid, label}),
              sub + "Prefix SID subTLV #3, length: 5 (invalid)" + sub +
                  "Prefix SID subTLV #3, length: 5, Flags [Node, Value], Algo strict-SPF (1), label 16000")},
        {"a sub-TLV the capture cuts",
         entry(label),
         text(label, sub + "Prefix SID subTLV #3, length: 5 [|isis]"),
         {.verbose = 1},
         2},
        {"the walk stops at the announced total", tlvs({entry(over_total), next}),
         text(over_total, " (invalid)") + tlv_line("Extended IPv4 Reachability", 135, 8) + indent +
             "IPv4 prefix:        10.0.2.0/24, Distribution: up, Metric: 10"},
    });
}

TEST(isis_ext, bad_prefix_length_through_llc)
{
    const bytes pdu = lsp_with(tlvs({tlv(135, from_hex("0000000a 3f 0a000000 00")), tlv(137, frames::text("r1"))}));
    const bytes frame =
        frames::ethernet({.type = static_cast<uint16_t>(pdu.size() + 3)}, concat({from_hex("fefe03"), pdu}));
    dissect_test::run_cases({
        {"captured whole: malformed, no marker",
         {frame},
         {.verbose = 1},
         "IS-IS, length 43\n\tL2 LSP, hlen: 27, v: 1, pdu-v: 1, sys-id-len: 6 (0), max-area: 3 (0)"
         "\n\t  lsp-id: 1921.6800.1001.00-00, seq: 0x00000005, lifetime:  1199s"
         "\n\t  chksum: 0xe649 (correct), PDU length: 43, Flags: [ L2 IS ]" +
             tlv_line("Extended IPv4 Reachability", 135, 10) + indent + "IPv4 prefix: bad bit length 63" +
             tlv_line("Hostname", 137, 2) + indent + "Hostname: r1\n"},
    });
}
