#include <gtest/gtest.h>

#include "tests/dissect/routing/osi_test.h"

using frames::bytes;
using frames::concat;
using frames::from_hex;
using namespace osi_test;

namespace
{

const std::string indent = "\n\t      ";

bytes counting(size_t n)
{
    bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i);
    return b;
}

} // namespace

TEST(isis_tlv, addresses_and_neighbours)
{
    const bytes areas = from_hex("03 490001 05 4900021234");
    const bytes long_area = from_hex("03 490001 09 4900");
    run_tlv_cases({
        {"two areas", tlv(1, areas),
         tlv_line("Area address(es)", 1, 10) + indent + "Area address (length: 3): 49.0001" + indent +
             "Area address (length: 5): 49.0002.1234"},
        {"an area longer than the TLV stops it", tlv(1, long_area),
         tlv_line("Area address(es)", 1, 7) + indent + "Area address (length: 3): 49.0001"},
        {"-vv still dumps the value",
         tlv(1, long_area),
         tlv_line("Area address(es)", 1, 7) + indent + "Area address (length: 3): 49.0001" +
             dump(long_area, "\n\t      "),
         {.verbose = 2}},
        {"IS reachability", tlv(2, from_hex("00 0a808080 19216800100200")),
         tlv_line("IS Reachability", 2, 12) + indent + "IsNotVirtual" + indent +
             "IS Neighbor: 1921.6800.1002.00, Default Metric: 10, Internal"},
        {"supported metrics", tlv(2, from_hex("01 4a058027 19216800100200")),
         tlv_line("IS Reachability", 2, 12) + indent + "IsVirtual" + indent +
             "IS Neighbor: 1921.6800.1002.00, Default Metric: 10, External\n\t\t  Delay Metric: 5, Internal"
             "\n\t\t  Error Metric: 39, Internal"},
        {"IS reachability of 10 bytes: only the flag", tlv(2, from_hex("02 0a808080 1921680010")),
         tlv_line("IS Reachability", 2, 10) + indent + "bogus virtual flag 0x02"},
        {"IS reachability entry not captured",
         tlv(2, from_hex("00 0a808080 19216800100200")),
         tlv_line("IS Reachability", 2, 12) + indent + "IsNotVirtual [|isis]",
         {.verbose = 1},
         1},
        {"ES neighbours", tlv(3, from_hex("0a808080 020000000003")),
         tlv_line("ES Neighbor(s)", 3, 10) + indent + "ES Neighbor: 0200.0000.0003, Default Metric: 10, Internal"},
        {"partition DIS", tlv(4, from_hex("192168001002")),
         tlv_line("Partition DIS", 4, 6) + indent + "1921.6800.1002"},
        {"prefix neighbours", tlv(5, from_hex("0a808080 06 490001 01")),
         tlv_line("Prefix Neighbors", 5, 9) + indent + "Metric Block, Default Metric: 10, Internal" +
             "\n\t\tAddress: 49.0001/24\n\t\tAddress: prefix length 1 < 2"},
        {"IPv4 and IPv6 interface addresses",
         tlvs({tlv(132, from_hex("0a000001 0a000002")), tlv(232, frames::ipv6_address("2001:db8::1"))}),
         tlv_line("IPv4 Interface address(es)", 132, 8) + indent + "IPv4 interface address: 10.0.0.1" + indent +
             "IPv4 interface address: 10.0.0.2" + tlv_line("IPv6 Interface address(es)", 232, 16) + indent +
             "IPv6 interface address: 2001:db8::1"},
        {"TE router ID", tlv(134, from_hex("0a000001")),
         tlv_line("Traffic Engineering Router ID", 134, 4) + indent + "Traffic Engineering Router ID: 10.0.0.1"},
    });
}

TEST(isis_tlv, lsp_database)
{
    const bytes entry = from_hex("04af 1921680010010000 00000005 1234");
    const std::string entry_text =
        indent + "lsp-id: 1921.6800.1001.00-00, seq: 0x00000005, lifetime:  1199s, chksum: 0x1234";
    run_tlv_cases({
        {"an LSP entry of 20 bytes", tlv(9, concat({entry, from_hex("00000000")})),
         tlv_line("LSP entries", 9, 20) + entry_text},
        {"instance identifier", tlv(7, from_hex("0001 0002 0003")),
         tlv_line("Instance Identifier", 7, 6) + indent + "Instance ID: 1, ITIDs(2): 2, 3"},
        {"instance identifier without topologies", tlv(7, from_hex("0001 0002")),
         tlv_line("Instance Identifier", 7, 4) + indent + "Instance ID: 1, ITIDs(1): 2"},
        {"instance identifier too short", tlv(7, from_hex("0001")), tlv_line("Instance Identifier", 7, 2)},
        {"purge originator without IDs", tlv(13, from_hex("00")),
         tlv_line("Purge Originator Identifier", 13, 1) + " No system IDs supplied"},
        {"purge originator and sender at the packet's end", tlv(13, from_hex("02 192168001001 192168001002")),
         tlv_line("Purge Originator Identifier", 13, 13) + indent + "Purge Originator System-ID: 1921.6800.1001" +
             indent + "Received from System-ID: 1921.6800.1002"},
        {"LSP buffer size", tlv(14, from_hex("05d4")),
         tlv_line("LSP Buffersize", 14, 2) + indent + "LSP Buffersize: 1492"},
        {"hello sequence number", tlv(241, from_hex("0000002a")),
         tlv_line("Hello PDU Sequence Number", 241, 4) + indent + "Sequence number: 42"},
        {"hostname up to its NUL", tlv(137, concat({frames::text("router1"), from_hex("0000")})),
         tlv_line("Hostname", 137, 9) + indent + "Hostname: router1"},
    });
}

TEST(isis_tlv, authentication)
{
    const bytes digest = counting(16);
    const bytes short_digest = counting(15);
    run_tlv_cases({
        {"clear text", tlv(10, concat({from_hex("01"), frames::text("secret")})),
         tlv_line("Authentication", 10, 7) + indent + "simple text password: secret"},
        {"HMAC-MD5", tlv(10, concat({from_hex("36"), digest})),
         tlv_line("Authentication", 10, 17) + indent +
             "HMAC-MD5 password: 000102030405060708090a0b0c0d0e0f (unchecked)"},
        {"HMAC-MD5 of 15 bytes", tlv(10, concat({from_hex("36"), short_digest})),
         tlv_line("Authentication", 10, 16) + indent +
             "HMAC-MD5 password: 000102030405060708090a0b0c0d0e, (invalid subTLV)  (unchecked)"},
        {"generic crypto", tlv(10, from_hex("03 0005 aabb")),
         tlv_line("Authentication", 10, 5) + indent + "Generic Crypto key-id: 5, password: aabb"},
        {"private password is dumped", tlv(10, from_hex("ff 0102")),
         tlv_line("Authentication", 10, 3) + indent +
             "Routing Domain private password: " + dump(from_hex("0102"), "\n\t\t  ")},
        {"unknown type", tlv(10, from_hex("09 0102")),
         tlv_line("Authentication", 10, 3) + indent +
             "unknown Authentication type 0x09: " + dump(from_hex("0102"), "\n\t\t  ")},
    });
}

TEST(isis_tlv, ipv4_reachability)
{
    const bytes entry = from_hex("0a808080 0a000000 ffffff00");
    run_tlv_cases({
        {"internal", tlv(128, entry),
         tlv_line("IPv4 Internal Reachability", 128, 12) + indent +
             "IPv4 prefix:        10.0.0.0/24, Distribution: up, Metric: 10, Internal"},
        {"external, down, with a delay metric", tlv(130, from_hex("ca058080 c0a80100 ffffff00")),
         tlv_line("IPv4 External Reachability", 130, 12) + indent +
             "IPv4 prefix:     192.168.1.0/24, Distribution: down, Metric: 10, External" + indent +
             "  Delay Metric: 5, Internal"},
        {"a mask with a hole", tlv(128, from_hex("0a808080 0a000000 ffff00ff")),
         tlv_line("IPv4 Internal Reachability", 128, 12) + indent +
             "IPv4 prefix: 10.0.0.0 mask 255.255.0.255, Distribution: up, Metric: 10, Internal"},
        {"13 bytes end the PDU", tlvs({tlv(128, concat({entry, from_hex("00")})), tlv(137, frames::text("r1"))}),
         tlv_line("IPv4 Internal Reachability", 128, 13) + indent +
             "IPv4 prefix:        10.0.0.0/24, Distribution: up, Metric: 10, Internal" +
             "short IPv4 Reachability (1 vs 12)"},
        {"an entry not captured shows the cut",
         tlv(128, entry),
         tlv_line("IPv4 Internal Reachability", 128, 12) + " [|isis]",
         {.verbose = 1},
         1},
    });
}

TEST(isis_tlv, other_tlvs)
{
    run_tlv_cases({
        {"AS number", tlv(131, from_hex("02 fde8")),
         tlv_line("Inter-Domain Information Type", 131, 3) + indent +
             "Inter-Domain Information Type: AS Number TagAS Number: 65000"},
        {"routing-domain specific information is dumped", tlv(131, from_hex("01 0102")),
         tlv_line("Inter-Domain Information Type", 131, 3) + indent +
             "Inter-Domain Information Type: Routing-Domain Specific" + dump(from_hex("0102"), "\n\t      ")},
        {"shared risk link group", tlv(138, from_hex("19216800100200 01 0a000001 0a000002 00000007")),
         tlv_line("Shared Risk Link Group", 138, 20) + indent + "IS Neighbor: 1921.6800.1002.00, Flags: [numbered]" +
             indent + "IPv4 interface address: 10.0.0.1" + indent + "IPv4 neighbor address: 10.0.0.2" + indent +
             "Link-ID: 0x00000007"},
        {"restart without a system ID", tlv(211, from_hex("01 001e")),
         tlv_line("Restart Signaling", 211, 3) + indent + "Flags [Restart Request], Remaining holding time 30s"},
        {"restart with a system ID", tlv(211, from_hex("03 001e 192168001002")),
         tlv_line("Restart Signaling", 211, 9) + indent +
             "Flags [Restart Request, Restart Acknowledgement], Remaining holding time 30s, for 1921.6800.1002"},
        {"topologies", tlv(229, from_hex("0000 8002")),
         tlv_line("Multi Topology", 229, 4) + indent + "IPv4 unicast Topology (0x000), Flags: [none]" + indent +
             "IPv6 unicast Topology (0x002), Flags: [Overload bit set]"},
        {"odd topology byte", tlv(229, from_hex("4fff 00")),
         tlv_line("Multi Topology", 229, 3) + indent +
             "Development, Experimental or Proprietary Topology (0xfff), Flags: [ATT bit set]" + indent +
             "invalid MT-ID"},
        {"adjacency state of 5 bytes", tlv(240, from_hex("01 00000009")),
         tlv_line("Point-to-point Adjacency State", 240, 5) + indent + "Adjacency State: Initializing (1)" + indent +
             "Extended Local circuit-ID: 0x00000009"},
        {"adjacency state of 10 bytes reads nothing past the TLV",
         tlvs({tlv(240, from_hex("02 00000009 1921680010")), tlv(137, frames::text("r1"))}),
         tlv_line("Point-to-point Adjacency State", 240, 10) + indent + "Adjacency State: Down (2)" + indent +
             "Extended Local circuit-ID: 0x00000009" + tlv_line("Hostname", 137, 2) + indent + "Hostname: r1"},
        {"router capability of 4 bytes", tlv(242, from_hex("0a000001")),
         tlv_line("IS-IS Router Capability", 242, 4) + " [object length 4 < 5] (invalid)"},
        {"vendor private", tlv(250, from_hex("00000c 0102")),
         tlv_line("Vendor Private", 250, 5) + indent + "Vendor: Cisco (12)" + dump(from_hex("0102"), "\n\t\t")},
    });
}

// Fields print in order as they are read: a capture that ends inside a TLV
// keeps what came before the cut field.
TEST(isis_tlv, capture_ends_inside_a_field)
{
    const bytes entry = from_hex("04af 1921680010010000 00000005 1234");
    run_tlv_cases({
        {"an LSP entry's checksum",
         tlv(9, entry),
         tlv_line("LSP entries", 9, 16) + indent +
             "lsp-id: 1921.6800.1001.00-00, seq: 0x00000005, lifetime:  1199s [|isis]",
         {.verbose = 1},
         1},
        {"the second NLPID",
         tlv(129, from_hex("cc 8e")),
         tlv_line("Protocols supported", 129, 2) + indent + "NLPID(s): IPv4 (0xcc) [|isis]",
         {.verbose = 1},
         1},
        {"the router capability's flags",
         tlv(242, from_hex("0a000001 01")),
         tlv_line("IS-IS Router Capability", 242, 5) + indent + "Router-ID 10.0.0.1 [|isis]",
         {.verbose = 1},
         1},
        {"an extended IPv4 prefix",
         tlv(135, from_hex("0000000a 18 0a0000")),
         tlv_line("Extended IPv4 Reachability", 135, 8) + " [|isis]",
         {.verbose = 1},
         1},
    });
}
