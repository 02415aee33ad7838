#include "tests/capture/filter/filter_fixture.h"
#include "tests/support/frames.h"

#include <string>
#include <vector>

using namespace filter_test;

namespace
{

using frames::bytes;

bytes ipv4_packet(const std::string& destination)
{
    frames::ipv4_fields fields;
    fields.destination = destination;
    return frames::ipv4(fields, frames::udp({}, bytes(4, 0)));
}

bytes ether_to(const std::string& destination, const std::string& ip_destination = "192.0.2.2")
{
    frames::ethernet_fields fields;
    fields.destination = destination;
    return frames::ethernet(fields, ipv4_packet(ip_destination));
}

bytes ether_ipv6_to(const std::string& destination)
{
    frames::ethernet_fields fields;
    fields.type = 0x86dd;
    frames::ipv6_fields ip;
    ip.destination = destination;
    return frames::ethernet(fields, frames::ipv6(ip, frames::udp({}, bytes(4, 0))));
}

const std::string unicast = "02:00:00:00:00:02";
const std::string group = "01:00:5e:00:00:01";
const std::string all_ones = "ff:ff:ff:ff:ff:ff";

bytes mac(const std::string& text)
{
    return frames::mac_address(text);
}

// FDDI: frame control, destination, source, then LLC.
bytes fddi_to(const std::string& destination)
{
    return bytes{0x50} + mac(destination) + mac(unicast) + bytes(8, 0);
}

// Token ring: access control, frame control, destination, source.
bytes token_ring_to(const std::string& destination)
{
    return bytes{0x10, 0x40} + mac(destination) + mac(unicast) + bytes(8, 0);
}

// IP over Fibre Channel: destination and source in 8-byte network addresses.
bytes fibre_channel_to(const std::string& destination)
{
    return bytes{0x10, 0x00} + mac(destination) + bytes{0x10, 0x00} + mac(unicast) + bytes(8, 0);
}

bytes arcnet(uint8_t source, uint8_t destination)
{
    return bytes{source, destination, 0xd4} + bytes(20, 0);
}

// Radiotap without fields, then an 802.11 header with addresses 1 and 3.
bytes radiotap_wlan(uint8_t fc0, uint8_t fc1, const std::string& address1, const std::string& address3)
{
    bytes radiotap = {0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00};
    return radiotap + bytes{fc0, fc1, 0, 0} + mac(address1) + mac(unicast) + mac(address3) + bytes(2, 0) + bytes(8, 0);
}

bytes wlan(uint8_t fc0, uint8_t fc1)
{
    return bytes{fc0, fc1, 0, 0} + mac(unicast) + mac(unicast) + mac(unicast) + bytes(2, 0) + bytes(8, 0);
}

bytes name_field(const std::string& name)
{
    bytes field(16, 0);
    std::copy(name.begin(), name.end(), field.begin());
    return field;
}

// A pflog header: length, family, action, reason, interface, ruleset, rule
// numbers, and the direction at 60; then IPv4.
bytes pflog(const std::string& interface, uint8_t action = 0, uint8_t reason = 0, uint8_t direction = 1,
            const std::string& ruleset = "", uint32_t rule = 0, uint32_t subrule = 0)
{
    bytes header = bytes{61, 2, action, reason} + name_field(interface) + name_field(ruleset);
    for (uint32_t n : {rule, subrule})
        header = header + bytes{uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    header.resize(64, 0);
    header[60] = direction;
    return header + ipv4_packet("192.0.2.2");
}

void as_savefile(pcap_t* handle)
{
    handle->savefile = stdin;
}

// Compiles with the given netmask; the program must still validate.
std::string compile_with_netmask(compiled& c, const char* expression, uint32_t netmask)
{
    pcap_t* handle = pcap_open_dead(DLT_EN10MB, SNAPLEN);
    c.status = pcap_compile(handle, &c.program, expression, 0, netmask);
    c.error = c.status == 0 ? "" : pcap_error_text(handle);
    pcap_close(handle);
    if (c.status == 0) {
        EXPECT_TRUE(bpf_check_program(c.program.instructions, static_cast<int>(c.program.count)));
    }
    return c.status == 0 ? "compiled" : c.error;
}

} // namespace

TEST(FilterOtherPrimitives, BroadcastAndMulticastByLinkFamily)
{
    expect_verdicts({
        {"ethernet broadcast", "broadcast", DLT_EN10MB, ether_to(all_ones), true},
        {"ethernet unicast is no broadcast", "broadcast", DLT_EN10MB, ether_to(unicast), false},
        {"ethernet group address", "multicast", DLT_EN10MB, ether_to(group), true},
        {"ethernet broadcast is a group address too", "link multicast", DLT_EN10MB, ether_to(all_ones), true},
        {"ethernet unicast is no multicast", "ether multicast", DLT_EN10MB, ether_to(unicast), false},
        {"FDDI broadcast", "broadcast", DLT_FDDI, fddi_to(all_ones), true},
        {"FDDI unicast", "broadcast", DLT_FDDI, fddi_to(unicast), false},
        {"FDDI multicast", "multicast", DLT_FDDI, fddi_to(group), true},
        {"FDDI unicast is no multicast", "multicast", DLT_FDDI, fddi_to(unicast), false},
        {"token ring broadcast", "broadcast", DLT_IEEE802, token_ring_to(all_ones), true},
        {"token ring multicast", "multicast", DLT_IEEE802, token_ring_to(group), true},
        {"token ring unicast", "multicast", DLT_IEEE802, token_ring_to(unicast), false},
        {"fibre channel broadcast", "broadcast", DLT_IP_OVER_FC, fibre_channel_to(all_ones), true},
        {"fibre channel multicast", "multicast", DLT_IP_OVER_FC, fibre_channel_to(group), true},
        {"fibre channel unicast", "multicast", DLT_IP_OVER_FC, fibre_channel_to(unicast), false},
        {"ARCnet broadcast is destination 0", "broadcast", DLT_ARCNET, arcnet(5, 0), true},
        {"ARCnet source 0 is no broadcast", "broadcast", DLT_ARCNET, arcnet(0, 5), false},
        {"ARCnet multicast is the broadcast", "multicast", DLT_ARCNET_LINUX, arcnet(5, 0), true},
        {"802.11 broadcast beacon", "broadcast", DLT_IEEE802_11_RADIO, radiotap_wlan(0x80, 0, all_ones, unicast), true},
        {"802.11 unicast", "broadcast", DLT_IEEE802_11_RADIO, radiotap_wlan(0x80, 0, unicast, unicast), false},
        {"IPv4 multicast", "ip multicast", DLT_EN10MB, ether_to(unicast, "224.0.0.1"), true},
        {"IPv4 unicast", "ip multicast", DLT_EN10MB, ether_to(unicast, "192.0.2.2"), false},
        {"IPv6 multicast", "ip6 multicast", DLT_EN10MB, ether_ipv6_to("ff02::1"), true},
        {"IPv6 unicast", "ip6 multicast", DLT_EN10MB, ether_ipv6_to("2001:db8::2"), false},
    });
}

TEST(FilterOtherPrimitives, FddiPadBytesPrecedeTheAddresses)
{
    for (const char* expression : {"multicast", "broadcast"}) {
        compiled c;
        compile_into(c, expression, DLT_FDDI, SNAPLEN, 0, [](pcap_t* h) { h->fddi_pad = 3; });
        ASSERT_EQ(c.status, 0) << c.error;
        EXPECT_NE(c.run(bytes(3, 0) + fddi_to(all_ones)), 0u) << expression;
        // A group bit in the pad is not the destination's.
        EXPECT_EQ(c.run(bytes{0, 0xff, 0xff} + fddi_to(unicast)), 0u) << expression;
    }
}

// Data frames to the distribution system name their receiver in address 3;
// control frames never match.
TEST(FilterOtherPrimitives, WlanMulticastFollowsTheFrameKind)
{
    const int radio = DLT_IEEE802_11_RADIO;
    expect_verdicts({
        {"data to DS, address 3 a group", "multicast", radio, radiotap_wlan(0x08, 0x01, unicast, group), true},
        {"data to DS, only address 1 a group", "multicast", radio, radiotap_wlan(0x08, 0x01, group, unicast), false},
        {"data from DS, address 1 a group", "multicast", radio, radiotap_wlan(0x08, 0x02, group, unicast), true},
        {"data from DS, address 3 a group", "multicast", radio, radiotap_wlan(0x08, 0x02, unicast, group), false},
        {"management to a group", "multicast", radio, radiotap_wlan(0x80, 0x00, group, unicast), true},
        {"control frame to a group", "multicast", radio, radiotap_wlan(0xc4, 0x00, group, group), false},
    });
}

TEST(FilterOtherPrimitives, IpBroadcastUsesTheNetmaskInHostOrder)
{
    compiled c;
    ASSERT_EQ(compile_with_netmask(c, "ip broadcast", 0xffffff00), "compiled");
    EXPECT_NE(c.run(ether_to(unicast, "192.168.1.255")), 0u);
    EXPECT_NE(c.run(ether_to(unicast, "192.168.1.0")), 0u);
    EXPECT_EQ(c.run(ether_to(unicast, "192.168.1.7")), 0u);
    EXPECT_EQ(c.run(ether_ipv6_to("ff02::1")), 0u);

    // Without a network part only the two all-zeros and all-ones addresses remain.
    compiled zero;
    ASSERT_EQ(compile_with_netmask(zero, "ip broadcast", 0), "compiled");
    EXPECT_NE(zero.run(ether_to(unicast, "255.255.255.255")), 0u);
    EXPECT_NE(zero.run(ether_to(unicast, "0.0.0.0")), 0u);
    EXPECT_EQ(zero.run(ether_to(unicast, "192.168.1.255")), 0u);

    compiled unknown;
    EXPECT_EQ(compile_with_netmask(unknown, "ip broadcast", 0xffffffff),
              "netmask not known, so 'ip broadcast' not supported");
}

TEST(FilterOtherPrimitives, RefusedCombinations)
{
    const char* multicast_refusal = "link-layer multicast filters supported only on ethernet/FDDI/token "
                                    "ring/ARCNET/802.11/ATM LANE/Fibre Channel";
    expect_link_errors({
        {"broadcast", DLT_RAW, "not a broadcast link"},
        {"arp broadcast", DLT_EN10MB, "only link-layer/IP broadcast filters supported"},
        {"ip6 broadcast", DLT_EN10MB, "only link-layer/IP broadcast filters supported"},
        {"multicast", DLT_RAW, multicast_refusal},
        {"arp multicast", DLT_EN10MB, multicast_refusal},
        {"type data", DLT_PPI, "802.11 link-layer types supported only on 802.11"},
        {"subtype beacon", DLT_EN10MB, "802.11 link-layer types supported only on 802.11"},
        {"dir tods", DLT_PPI, "frame direction supported only with 802.11 headers"},
        {"ifname eth0", DLT_EN10MB, "ifname supported only on PF linktype"},
        {"rset web", DLT_EN10MB, "ruleset supported only on PF linktype"},
        {"rnr 1", DLT_EN10MB, "rnr supported only on PF linktype"},
        {"srnr 1", DLT_EN10MB, "srnr supported only on PF linktype"},
        {"reason 1", DLT_EN10MB, "reason supported only on PF linktype"},
        {"action pass", DLT_EN10MB, "action supported only on PF linktype"},
        {"ifname abcdefghijklmnop", DLT_PFLOG, "ifname interface names can only be 15 characters"},
        {"rset abcdefghijklmnop", DLT_PFLOG, "ruleset names can only be 15 characters"},
        {"link host $1f", DLT_EN10MB, "aid supported only on ARCnet"},
        {"host $1f", DLT_ARCNET, "ARCnet address used in non-arc expression"},
        {"link net $1f", DLT_ARCNET, "ARCnet address used in non-arc expression"},
        {"link addr1 $1f", DLT_ARCNET, "'addr1' and 'address1' are only supported on 802.11"},
        {"link addr4 $1f", DLT_ARCNET, "'addr4' and 'address4' are only supported on 802.11"},
        {"link ta $1f", DLT_ARCNET, "'ta' is only supported on 802.11"},
    });
}

TEST(FilterOtherPrimitives, DirectionFromTheCaptureHeader)
{
    // Cooked headers: packet type 4 is a frame this host sent.
    bytes sll_out = bytes{0, 4, 0, 1, 0, 6} + bytes(8, 0) + bytes{0x08, 0x00} + ipv4_packet("192.0.2.2");
    bytes sll_in = bytes{0, 0, 0, 1, 0, 6} + bytes(8, 0) + bytes{0x08, 0x00} + ipv4_packet("192.0.2.2");
    bytes sll2_out = bytes{0x08, 0x00, 0, 0, 0, 0, 0, 3, 0, 1, 4, 6} + bytes(8, 0) + ipv4_packet("192.0.2.2");
    bytes sll2_in = bytes{0x08, 0x00, 0, 0, 0, 0, 0, 3, 0, 1, 0, 6} + bytes(8, 0) + ipv4_packet("192.0.2.2");
    bytes ipnet_out = bytes{2, 2, 0, 1} + bytes(20, 0);
    bytes ipnet_in = bytes{2, 2, 0, 2} + bytes(20, 0);
    bytes juniper_in = bytes{'M', 'G', 'C', 0x01} + bytes(20, 0);
    bytes juniper_out = bytes{'M', 'G', 'C', 0x00} + bytes(20, 0);
    expect_verdicts({
        {"cooked outbound", "outbound", DLT_LINUX_SLL, sll_out, true},
        {"cooked inbound is not outbound", "outbound", DLT_LINUX_SLL, sll_in, false},
        {"cooked inbound", "inbound", DLT_LINUX_SLL, sll_in, true},
        {"cooked v2 outbound", "outbound", DLT_LINUX_SLL2, sll2_out, true},
        {"cooked v2 inbound", "inbound", DLT_LINUX_SLL2, sll2_out, false},
        {"cooked v2 other host", "inbound", DLT_LINUX_SLL2, sll2_in, true},
        {"pflog in", "inbound", DLT_PFLOG, pflog("em0", 0, 0, 1), true},
        {"pflog out", "outbound", DLT_PFLOG, pflog("em0", 0, 0, 2), true},
        {"pflog in is not out", "outbound", DLT_PFLOG, pflog("em0", 0, 0, 1), false},
        {"pppd out", "outbound", DLT_PPP_PPPD, bytes{1, 0x03, 0x00, 0x21} + bytes(20, 0), true},
        {"pppd in", "inbound", DLT_PPP_PPPD, bytes{0, 0x03, 0x00, 0x21} + bytes(20, 0), true},
        {"pppd out is not in", "inbound", DLT_PPP_PPPD, bytes{1, 0x03, 0x00, 0x21} + bytes(20, 0), false},
        {"IPNET out", "outbound", DLT_IPNET, ipnet_out, true},
        {"IPNET in", "inbound", DLT_IPNET, ipnet_in, true},
        {"IPNET out is not in", "inbound", DLT_IPNET, ipnet_out, false},
        {"Juniper in", "inbound", DLT_JUNIPER_ETHER, juniper_in, true},
        {"Juniper out", "outbound", DLT_JUNIPER_ETHER, juniper_out, true},
        {"Juniper in is not out", "outbound", DLT_JUNIPER_ETHER, juniper_in, false},
        {"SLIP in", "inbound", DLT_SLIP, bytes(16, 0) + ipv4_packet("192.0.2.2"), true},
        {"SLIP out", "outbound", DLT_SLIP, bytes{1} + bytes(15, 0) + ipv4_packet("192.0.2.2"), true},
        {"SLIP out is not in", "inbound", DLT_SLIP, bytes{1} + bytes(15, 0) + ipv4_packet("192.0.2.2"), false},
        {"cooked v2 interface", "ifindex 3", DLT_LINUX_SLL2, sll2_in, true},
        {"cooked v2 other interface", "ifindex 4", DLT_LINUX_SLL2, sll2_in, false},
    });
}

// Elsewhere the kernel reports the packet type and interface of a live frame.
TEST(FilterOtherPrimitives, LiveDirectionAndInterfaceUseTheAncillaryLoads)
{
    EXPECT_EQ(compile_text("inbound"), "(000) ldh      [type]\n(001) jeq      #0x4             jt 2\tjf 3\n"
                                       "(002) ret      #0\n(003) ret      #262144\n");
    EXPECT_EQ(compile_text("outbound"), "(000) ldh      [type]\n(001) jeq      #0x4             jt 2\tjf 3\n"
                                        "(002) ret      #262144\n(003) ret      #0\n");
    EXPECT_EQ(compile_text("ifindex 7"), "(000) ld       [ifidx]\n(001) jeq      #0x7             jt 2\tjf 3\n"
                                         "(002) ret      #262144\n(003) ret      #0\n");
    // Absolute whatever the link header: the radio header's run-time length
    // does not move the kernel's metadata.
    EXPECT_EQ(compile_text("outbound", DLT_IEEE802_11_RADIO),
              "(000) ldh      [type]\n(001) jeq      #0x4             jt 2\tjf 3\n"
              "(002) ret      #262144\n(003) ret      #0\n");

    expect_link_errors(
        {
            {"inbound", DLT_EN10MB, "inbound/outbound not supported on Ethernet when reading savefiles"},
            {"outbound", DLT_RAW, "inbound/outbound not supported on Raw IP when reading savefiles"},
            {"ifindex 1", DLT_EN10MB, "ifindex not supported on Ethernet when reading savefiles"},
            {"inbound", DLT_LINUX_SLL, "compiled"},
            {"ifindex 1", DLT_LINUX_SLL2, "compiled"},
        },
        as_savefile);
}

TEST(FilterOtherPrimitives, PacketFilterLogFields)
{
    expect_verdicts({
        {"interface names match as prefixes", "ifname eth", DLT_PFLOG, pflog("eth0"), true},
        {"another interface with the prefix", "ifname eth", DLT_PFLOG, pflog("eth1"), true},
        {"another interface", "ifname eth", DLT_PFLOG, pflog("em0"), false},
        {"on is ifname", "on eth0", DLT_PFLOG, pflog("eth0"), true},
        {"15 characters fit", "ifname abcdefghijklmno", DLT_PFLOG, pflog("abcdefghijklmno"), true},
        {"ruleset prefix", "ruleset web", DLT_PFLOG, pflog("em0", 0, 0, 1, "webservers"), true},
        {"other ruleset", "rset web", DLT_PFLOG, pflog("em0", 0, 0, 1, "mail"), false},
        {"rule number", "rnr 7", DLT_PFLOG, pflog("em0", 0, 0, 1, "", 7, 0), true},
        {"rulenum is rnr", "rulenum 8", DLT_PFLOG, pflog("em0", 0, 0, 1, "", 7, 0), false},
        {"sub-rule number", "srnr 9", DLT_PFLOG, pflog("em0", 0, 0, 1, "", 7, 9), true},
        {"subrulenum is srnr", "subrulenum 7", DLT_PFLOG, pflog("em0", 0, 0, 1, "", 7, 9), false},
        {"reason by name", "reason short", DLT_PFLOG, pflog("em0", 0, 3), true},
        {"reason by number", "reason 99", DLT_PFLOG, pflog("em0", 0, 99), true},
        {"other reason", "reason match", DLT_PFLOG, pflog("em0", 0, 3), false},
        {"action block", "action block", DLT_PFLOG, pflog("em0", 1), true},
        {"action pass", "action pass", DLT_PFLOG, pflog("em0", 1), false},
    });
}

TEST(FilterOtherPrimitives, WlanTypeSubtypeAndDirection)
{
    expect_verdicts({
        {"data frame", "type data", DLT_IEEE802_11, wlan(0x08, 0), true},
        {"QoS data is data", "wlan type data", DLT_IEEE802_11, wlan(0x88, 0), true},
        {"management is not data", "link type data", DLT_IEEE802_11, wlan(0x80, 0), false},
        {"QoS data subtype", "subtype qos-data", DLT_IEEE802_11, wlan(0x88, 0), true},
        {"plain data is not QoS", "subtype qos-data", DLT_IEEE802_11, wlan(0x08, 0), false},
        {"beacon", "type mgt subtype beacon", DLT_IEEE802_11, wlan(0x80, 0), true},
        {"probe response is no beacon", "subtype beacon", DLT_IEEE802_11, wlan(0x50, 0), false},
        {"acknowledgement", "type ctl subtype ack", DLT_IEEE802_11, wlan(0xd4, 0), true},
        {"to the distribution system", "dir tods", DLT_IEEE802_11, wlan(0x08, 0x01), true},
        {"both ways is not tods", "dir tods", DLT_IEEE802_11, wlan(0x08, 0x03), false},
        {"direction by number", "dir 3", DLT_IEEE802_11, wlan(0x08, 0x03), true},
        {"behind a radio header", "type data", DLT_IEEE802_11_RADIO, radiotap_wlan(0x08, 0, unicast, unicast), true},
        {"behind a radio header, management", "type data", DLT_IEEE802_11_RADIO,
         radiotap_wlan(0x80, 0, unicast, unicast), false},
    });
}

TEST(FilterOtherPrimitives, ArcnetAddresses)
{
    expect_verdicts({
        {"source", "link host $1f", DLT_ARCNET, arcnet(0x1f, 5), true},
        {"destination", "link host $1f", DLT_ARCNET, arcnet(5, 0x1f), true},
        {"neither", "link host $1f", DLT_ARCNET, arcnet(5, 6), false},
        {"source only", "link src $1f", DLT_ARCNET, arcnet(5, 0x1f), false},
        {"destination only", "ether dst $1f", DLT_ARCNET_LINUX, arcnet(5, 0x1f), true},
        {"one digit", "link dst $7", DLT_ARCNET, arcnet(5, 7), true},
        {"both", "link src and dst $1f", DLT_ARCNET, arcnet(0x1f, 5), false},
    });
    EXPECT_EQ(compile_text("link src $1f", DLT_ARCNET),
              "(000) ldb      [0]\n(001) jeq      #0x1f            jt 2\tjf 3\n(002) ret      #262144\n"
              "(003) ret      #0\n");
}
