#include <gtest/gtest.h>

#include "tests/dissect/routing/osi_test.h"

using frames::bytes;
using frames::concat;
using frames::from_hex;
using namespace osi_test;

namespace
{

const std::string indent = "\n\t      ";
const bytes hostname = tlv(137, frames::text("r1"));
const std::string hostname_text = tlv_line("Hostname", 137, 2) + indent + "Hostname: r1";

bytes router_cap(const bytes& subtlvs, uint8_t flags = 0x01)
{
    return tlv(242, concat({from_hex("0a000001"), {flags}, subtlvs}));
}

std::string router_cap_text(size_t subtlv_bytes, const std::string& rest, const std::string& flags = "S bit")
{
    return tlv_line("IS-IS Router Capability", 242, 5 + subtlv_bytes) + indent + "Router-ID 10.0.0.1, Flags [" + flags +
           "]" + rest;
}

// A 51-byte MST configuration identifier.
bytes mcid(uint8_t format, const std::string& name, uint16_t level, uint8_t digest_byte)
{
    bytes b = {format};
    bytes padded = frames::text(name);
    padded.resize(32, 0);
    b.insert(b.end(), padded.begin(), padded.end());
    b.push_back(static_cast<uint8_t>(level >> 8));
    b.push_back(static_cast<uint8_t>(level));
    for (uint8_t i = 0; i < 16; ++i)
        b.push_back(static_cast<uint8_t>(digest_byte + i));
    return b;
}

} // namespace

TEST(isis_subtlv, segment_routing_capabilities)
{
    const bytes label = from_hex("02 09 80 0003e8 01 03 003e80");
    const bytes index = from_hex("02 0a c0 000064 01 04 00000064");
    const bytes odd_length = from_hex("02 0a 00 000010 01 02 0001 0000");
    const bytes other_type = from_hex("02 0a 00 000010 07 03 aabbcc 00");
    const bytes too_short = from_hex("02 02 8000 05 01 ff");
    const bytes past_area = from_hex("02 09 80 0003");
    const std::string sr = "\n\t\tSR-Capabilities subTLV #2, length: ";
    run_tlv_cases({
        {"a label range", router_cap(label),
         router_cap_text(label.size(), sr + "9, Flags [ipv4], Range 1000, SID value 16000")},
        {"an index", router_cap(index, 0x02),
         router_cap_text(index.size(), sr + "10, Flags [ipv4, ipv6], Range 100, SID value 100", "D bit")},
        {"a descriptor of 2 bytes", router_cap(odd_length, 0),
         router_cap_text(odd_length.size(), sr + "10, Flags [None], Range 16, Unknown SID length2", "none")},
        {"another descriptor type is dumped", router_cap(other_type),
         router_cap_text(other_type.size(), sr + "10, Flags [None], Range 16" + dump(from_hex("aabbcc"), "\n\t\t  "))},
        {"shorter than flags and range: no descriptors", router_cap(too_short),
         router_cap_text(too_short.size(),
                         sr + "2 (invalid)\n\t\tunknown subTLV #5, length: 1" + dump(from_hex("ff"), "\n\t\t"))},
        {"longer than the area: header only", router_cap(past_area), router_cap_text(past_area.size(), sr + "9")},
        {"cut by the capture", router_cap(label), router_cap_text(label.size(), sr + "9 [|isis]"), {.verbose = 1}, 1},
    });
}

TEST(isis_subtlv, multi_topology_capability)
{
    const bytes instance = from_hex("01 1b 8000020000000001 00000000 8000 00100005 01 80 0080c201 0640c8");
    const bytes two_trees = from_hex("01 1b 8000020000000001 00000000 8000 00000005 02 80 0080c201 0640c8");
    const bytes spbm = from_hex("03 0e 020000000001 0064 80001234 abcd");
    const std::string instance_line = "\n\t      SPB Instance subTLV #1, length: 27"
                                      "\n\t        CIST Root-ID: 80000200 00000001, Path Cost: 00000000, Prio: 32768";
    const std::string tree = "\n\t         U:1, M:0, A:0, RES:0, ECT: 0080c201, BVID: 100, SPVID: 200";
    auto mt_cap = [](const bytes& subtlvs) { return tlv(144, concat({from_hex("0000"), subtlvs})); };
    auto mt_text = [](size_t n, const std::string& rest) {
        return tlv_line("Multi-Topology Capability", 144, 2 + n) + indent + "O: 0, RES: 0, MTID(s): 0" + rest;
    };
    run_tlv_cases({
        {"SPB instance with one tree", mt_cap(instance),
         mt_text(instance.size(), instance_line + "\n\t        RES: 0, V: 1, SPSource-ID: 5, No of Trees: 1" + tree)},
        {"two trees announced, one present: too short, not cut", tlvs({mt_cap(two_trees), hostname}),
         mt_text(two_trees.size(),
                 instance_line + "\n\t        RES: 0, V: 0, SPSource-ID: 5, No of Trees: 2" + tree + " (too short)") +
             hostname_text},
        {"SPBM service identifier of 14 bytes", mt_cap(spbm),
         mt_text(spbm.size(), "\n\t      SPBM Service Identifier and Unicast Address subTLV #3, length: 14"
                              "\n\t        BMAC: 020000000001, RES: 0, VID: 100"
                              "\n\t        T: 1, R: 0, RES: 0, ISID: 4660")},
        {"an area of 2 bytes prints nothing", tlv(144, from_hex("8000 0100")),
         tlv_line("Multi-Topology Capability", 144, 4) + indent + "O: 1, RES: 0, MTID(s): 0"},
        {"sub-TLV longer than the TLV", mt_cap(from_hex("01 1b 000000")),
         mt_text(5, "\n\t      SPB Instance subTLV #1, length: 27 (> containing TLV length)")},
        {"SPB instance too short",
         mt_cap(concat({from_hex("01 12"), bytes(instance.begin() + 2, instance.begin() + 20)})),
         mt_text(20, "\n\t      SPB Instance subTLV #1, length: 18 (too short)")},
        {"SPBM service identifier too short, then a whole TLV",
         tlvs({mt_cap(from_hex("03 07 02000000000100")), hostname}),
         mt_text(9, "\n\t      SPBM Service Identifier and Unicast Address subTLV #3, length: 7 (too short)") +
             hostname_text},
        // The TLVs after it are not captured either: one marker.
        {"a sub-TLV cut by the capture, then a TLV",
         tlvs({mt_cap(spbm), hostname}),
         mt_text(spbm.size(), "\n\t      SPBM Service Identifier and Unicast Address subTLV #3, length: 14 [|isis]"),
         {.verbose = 1},
         hostname.size() + 2},
    });
}

TEST(isis_subtlv, port_capability)
{
    const bytes ids = concat({from_hex("04 66"), mcid(0, "region1", 1, 0x00), mcid(1, "aux", 2, 0xf0)});
    const bytes short_ids = concat({from_hex("04 65"), bytes(101, 0)});
    const bytes digest = concat({from_hex("05 21 1e"), from_hex("00000001 00000002 00000003 00000004"),
                                 from_hex("00000005 00000006 00000007 00000008")});
    const bytes bvid = from_hex("06 06 0080c201 064c");
    const bytes cut_bvid = from_hex("06 05 0080c201 06");
    auto port_cap = [](const bytes& subtlvs) { return tlv(143, concat({from_hex("1001"), subtlvs})); };
    auto port_text = [](size_t n, const std::string& rest) {
        return tlv_line("Multi-Topology-Aware Port Capability", 143, 2 + n) + "\n\t       RES: 1, MTID(s): 1" + rest;
    };
    run_tlv_cases({
        {"MCID and auxiliary MCID", port_cap(ids),
         port_text(ids.size(), "\n\t       SPB MCID subTLV #4, length: 102"
                               "\n\t         MCID: ID: 0, Name: region1"
                               "\n\t              Lvl: 1, Digest: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f "
                               "\n\t         AUX-MCID: ID: 1, Name: aux"
                               "\n\t              Lvl: 2, Digest: f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 fa fb fc fd fe ff ")},
        {"MCID of 101 bytes", port_cap(short_ids),
         port_text(short_ids.size(), "\n\t       SPB MCID subTLV #4, length: 101 (too short)")},
        {"digest", port_cap(digest),
         port_text(digest.size(), "\n\t       SPB Digest subTLV #5, length: 33\n\t        RES: 0 V: 1 A: 3 D: 2"
                                  "\n\t         Digest: 00000001 00000002 00000003 00000004 "
                                  "\n\t                 00000005 00000006 00000007 00000008 ")},
        {"base VLAN identifiers", port_cap(bvid),
         port_text(bvid.size(),
                   "\n\t       SPB BVID subTLV #6, length: 6\n\t           ECT: 0080c201 BVID: 100, U:1 M:1 ")},
        {"a BVID entry cut short", port_cap(cut_bvid),
         port_text(cut_bvid.size(),
                   "\n\t       SPB BVID subTLV #6, length: 5\n\t           ECT: 0080c201 (too short)")},
    });
}
