#include <gtest/gtest.h>

#include "tests/dissect/core/network_frames.h"
#include "tests/dissect/lower/pseudo_header_test.h"

using frames::be16;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using pseudo_header_test::le16;
using pseudo_header_test::le32;

namespace
{

struct header_case {
    const char* what;
    int link_type;
    bytes header; // in front of the IPv4 packet
};

bytes ethernet_header()
{
    return concat({frames::mac_address(network_frames::mac2), frames::mac_address(network_frames::mac1), be16(0x0800)});
}

} // namespace

// Each link printer answers the length of its link header, nested printers'
// included: -x once dumps the IPv4 packet alone.
TEST(link_types, the_dump_skips_each_link_header)
{
    const bytes ip =
        frames::ipv4({.source = "198.51.100.1", .destination = "198.51.100.2", .protocol = 253}, bytes(4, 0));
    const bytes ether = ethernet_header();
    const header_case cases[] = {
        {"Ethernet", DLT_EN10MB, ether},
        {"BSD loopback", DLT_NULL, le32(2)},
        {"OpenBSD enc", DLT_ENC, concat({le32(2), be16(0), be16(0x1234), le32(0)})},
        {"SLIP", DLT_SLIP, bytes(16, 0)},
        {"BSD/OS SLIP", DLT_SLIP_BSDOS, bytes(16, 0)},
        {"Symantec firewall", DLT_SYMANTEC_FIREWALL, concat({bytes(6, 0), be16(0x0800), bytes(36, 0)})},
        {"IP over IEEE 1394", DLT_APPLE_IP_OVER_IEEE1394, concat({bytes(16, 1), be16(0x0800)})},
        {"Solaris ipnet", DLT_IPNET, concat({from_hex("01 02"), bytes(22, 0)})},
        {"IP over InfiniBand", DLT_IPOIB, concat({bytes(40, 0), be16(0x0800), bytes(2, 0)})},
        {"Linux cooked", DLT_LINUX_SLL, concat({from_hex("0000 0001 0006 020000000001 0000"), be16(0x0800)})},
        {"Linux cooked v2", DLT_LINUX_SLL2,
         concat({be16(0x0800), from_hex("0000 00000002 0001 00 06 020000000001 0000")})},
        {"PPP", DLT_PPP, from_hex("ff03 0021")},
        {"PPP in HDLC framing", DLT_PPP_SERIAL, from_hex("ff03 0021")},
        {"Cisco HDLC inside PPP in HDLC framing", DLT_PPP_SERIAL, from_hex("0f00 0800")},
        {"Cisco HDLC", DLT_C_HDLC, from_hex("0f00 0800")},
        {"netANALYZER", DLT_NETANALYZER, concat({bytes(4, 0), ether})},
        {"netANALYZER transparent", DLT_NETANALYZER_TRANSPARENT, concat({bytes(12, 0), ether})},
        {"Broadcom tag in front", DLT_DSA_TAG_BRCM_PREPEND, concat({bytes(4, 0), ether})},
        {"NFLOG up to the payload attribute", DLT_NFLOG,
         concat({from_hex("02 00 0000"), le16(static_cast<uint16_t>(4 + ip.size())), le16(9)})},
        {"PPI and the Ethernet header inside", DLT_PPI, concat({from_hex("00 00"), le16(8), le32(1), ether})},
        {"PKTAP and the Ethernet header inside", DLT_PKTAP, concat({le32(108), le32(1), le32(1), bytes(96, 0), ether})},
    };
    const std::string dump = network_frames::hex_dumped(ip) + "\n";
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.what);
        dissect_test::runner r({.hex_dump = 1});
        const std::string text = r.dissect({concat({c.header, ip}), c.link_type});
        ASSERT_GE(text.size(), dump.size()) << text;
        EXPECT_EQ(text.substr(text.size() - dump.size()), dump) << text;
    }
}
