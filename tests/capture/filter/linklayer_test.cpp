#include "tests/capture/filter/filter_fixture.h"

#include <string>
#include <vector>

using namespace filter_test;

namespace
{

using bytes = std::vector<uint8_t>;

const bytes snap_ipv4 = {0xaa, 0xaa, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00};

bytes ipv4_header(uint8_t protocol)
{
    bytes ip(20, 0);
    ip[0] = 0x45;
    ip[9] = protocol;
    return ip;
}

// An 802.11 data frame header (24 bytes, 26 with the QoS field).
bytes wlan_data_header(bool qos)
{
    bytes header(qos ? 26 : 24, 0);
    header[0] = qos ? 0x88 : 0x08;
    return header;
}

bytes radiotap_header(uint8_t flags)
{
    // Length 9: the 8-byte header and the flags field, present bit 1.
    return {0x00, 0x00, 0x09, 0x00, 0x02, 0x00, 0x00, 0x00, flags};
}

struct layout_row {
    const char* expression;
    int link_type;
    const char* program;
};

} // namespace

TEST(FilterLinkLayer, FixedOffsetsByLinkType)
{
    const layout_row rows[] = {
        {"ip", DLT_LINUX_SLL,
         "(000) ldh      [14]\n(001) jeq      #0x800           jt 2\tjf 3\n(002) ret      #262144\n(003) ret      "
         "#0\n"},
        {"ip6", DLT_PPP,
         "(000) ldh      [2]\n(001) jeq      #0x57            jt 2\tjf 3\n(002) ret      #262144\n(003) ret      #0\n"},
        {"ip", DLT_NETANALYZER,
         "(000) ldh      [16]\n(001) jeq      #0x800           jt 2\tjf 3\n(002) ret      #262144\n(003) ret      "
         "#0\n"},
        {"ip", DLT_NETANALYZER_TRANSPARENT,
         "(000) ldh      [24]\n(001) jeq      #0x800           jt 2\tjf 3\n(002) ret      #262144\n(003) ret      "
         "#0\n"},
        {"ip", DLT_LINUX_SLL2,
         "(000) ldh      [0]\n(001) jeq      #0x800           jt 2\tjf 3\n(002) ret      #262144\n(003) ret      #0\n"},
        {"ip", DLT_IP_OVER_FC,
         "(000) ldh      [22]\n(001) jeq      #0x800           jt 2\tjf 3\n(002) ret      #262144\n(003) ret      "
         "#0\n"},
        {"ip", DLT_NULL,
         "(000) ld       [0]\n(001) jeq      #0x2000000       jt 2\tjf 3\n(002) ret      #262144\n(003) ret      #0\n"},
        {"ip6", DLT_LOOP,
         "(000) ld       [0]\n(001) jeq      #0xa             jt 2\tjf 3\n(002) ret      #262144\n(003) ret      #0\n"},
        // The network header of 802.3 with plain LLC lies 3 bytes into the payload.
        {"clnp", DLT_EN10MB,
         "(000) ldh      [12]\n(001) jgt      #0x5dc           jt 7\tjf 2\n(002) ldh      [14]\n"
         "(003) jeq      #0xfefe          jt 4\tjf 7\n(004) ldb      [17]\n"
         "(005) jeq      #0x81            jt 6\tjf 7\n(006) ret      #262144\n(007) ret      #0\n"},
        {"tcp", DLT_RAW,
         "(000) ldb      [0]\n(001) and      #0xf0\n(002) jeq      #0x40            jt 3\tjf 5\n"
         "(003) ldb      [9]\n(004) jeq      #0x6             jt 14\tjf 5\n(005) ldb      [0]\n"
         "(006) and      #0xf0\n(007) jeq      #0x60            jt 8\tjf 15\n(008) ldb      [6]\n"
         "(009) jeq      #0x6             jt 14\tjf 10\n(010) ldb      [6]\n(011) jeq      #0x2c            jt 12\tjf "
         "15\n"
         "(012) ldb      [40]\n(013) jeq      #0x6             jt 14\tjf 15\n(014) ret      #262144\n(015) ret      "
         "#0\n"},
    };
    for (const layout_row& r : rows)
        EXPECT_EQ(compile_text(r.expression, r.link_type), r.program) << r.expression << " on " << r.link_type;
}

TEST(FilterLinkLayer, FddiPadMovesTypeFieldAndPayload)
{
    compiled c;
    compile_into(c, "ip", DLT_FDDI, SNAPLEN, 0, [](pcap_t* h) { h->fddi_pad = 3; });
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.text(), "(000) ldh      [22]\n(001) jeq      #0x800           jt 2\tjf 3\n"
                        "(002) ret      #262144\n(003) ret      #0\n");
}

TEST(FilterLinkLayer, OffsetsThatDoNotExistStillCompile)
{
    // A link type in range without a row has no type field.
    EXPECT_EQ(compile_error("ip", 147), "DLT 147 link-layer type filtering not implemented");
    EXPECT_EQ(compile_text("", 147), "(000) ret      #262144\n");
    EXPECT_EQ(compile_text("ip", DLT_JUNIPER_ES).substr(0, 19), "(000) ld       [0]\n");
}

TEST(FilterLinkLayer, MissingOffsetsAreRefusedRatherThanWrapped)
{
    EXPECT_EQ(compile_error("tcp", DLT_JUNIPER_ES),
              "no such offset: Juniper Encryption Services PIC has no link-layer payload");
    EXPECT_EQ(compile_error("clnp", DLT_JUNIPER_PPP), "no such offset: Juniper PPP has no network-layer header");
}

TEST(FilterLinkLayer, Wlan80211ReadsItsHeaderLengthAtRunTime)
{
    compiled c;
    compile_into(c, "ip", DLT_IEEE802_11);
    ASSERT_EQ(c.status, 0);
    EXPECT_NE(c.text().find("st       M[0]"), std::string::npos);
    EXPECT_EQ(c.run(wlan_data_header(false) + snap_ipv4 + ipv4_header(6)), static_cast<uint32_t>(SNAPLEN));
    EXPECT_EQ(c.run(wlan_data_header(true) + snap_ipv4 + ipv4_header(6)), static_cast<uint32_t>(SNAPLEN));
    bytes management = wlan_data_header(false) + snap_ipv4 + ipv4_header(6);
    management[0] = 0x00;
    EXPECT_EQ(c.run(management), 0u);

    // Tests of the 802.11 header alone need no run-time length.
    compiled mac;
    compile_into(mac, "wlan addr1 00:00:00:00:00:01", DLT_IEEE802_11);
    ASSERT_EQ(mac.status, 0);
    EXPECT_EQ(mac.text().find("M["), std::string::npos);
}

TEST(FilterLinkLayer, RadiotapLengthAndDataPad)
{
    compiled c;
    compile_into(c, "ip", DLT_IEEE802_11_RADIO);
    ASSERT_EQ(c.status, 0);
    const uint32_t accept = SNAPLEN;
    // A QoS data frame after a 9-byte radiotap header with the data pad flag:
    // the payload starts at 9 + 24 + 2 rounded up to 36.
    EXPECT_EQ(c.run(radiotap_header(0x20) + wlan_data_header(true) + bytes{0} + snap_ipv4 + ipv4_header(6)), accept);
    EXPECT_EQ(c.run(radiotap_header(0x20) + wlan_data_header(true) + snap_ipv4 + ipv4_header(6)), 0u);
    EXPECT_EQ(c.run(radiotap_header(0x00) + wlan_data_header(true) + snap_ipv4 + ipv4_header(6)), accept);
    EXPECT_EQ(c.run(radiotap_header(0x00) + wlan_data_header(false) + snap_ipv4 + ipv4_header(6)), accept);
}

TEST(FilterLinkLayer, PrismCapturesMayCarryAvsHeaders)
{
    compiled c;
    compile_into(c, "ip", DLT_PRISM_HEADER);
    ASSERT_EQ(c.status, 0);
    bytes prism(144, 0);
    EXPECT_EQ(c.run(prism + wlan_data_header(false) + snap_ipv4 + ipv4_header(6)), static_cast<uint32_t>(SNAPLEN));
    bytes avs(64, 0);
    avs[0] = 0x80;
    avs[1] = 0x21;
    avs[2] = 0x10;
    avs[3] = 0x01;
    avs[7] = 64;
    EXPECT_EQ(c.run(avs + wlan_data_header(false) + snap_ipv4 + ipv4_header(6)), static_cast<uint32_t>(SNAPLEN));
    EXPECT_EQ(c.run(prism + bytes(20, 0)), 0u);

    compiled a;
    compile_into(a, "ip", DLT_IEEE802_11_RADIO_AVS);
    EXPECT_EQ(a.run(avs + wlan_data_header(false) + snap_ipv4 + ipv4_header(6)), static_cast<uint32_t>(SNAPLEN));
}

TEST(FilterLinkLayer, PpiChecksItsInnerLinkType)
{
    compiled c;
    compile_into(c, "ip", DLT_PPI);
    ASSERT_EQ(c.status, 0);
    bytes ppi = {0x00, 0x00, 0x08, 0x00, 0x69, 0x00, 0x00, 0x00};
    bytes frame = wlan_data_header(false) + snap_ipv4 + ipv4_header(6);
    EXPECT_EQ(c.run(ppi + frame), static_cast<uint32_t>(SNAPLEN));
    ppi[4] = 0x01;
    EXPECT_EQ(c.run(ppi + frame), 0u);
    EXPECT_EQ(c.text().substr(0, 55), "(000) ld       [4]\n(001) jeq      #0x69000000      jt 2");
}

TEST(FilterLinkLayer, PflogHeaderLengthIsRoundedUpToFour)
{
    compiled c;
    compile_into(c, "tcp", DLT_PFLOG);
    ASSERT_EQ(c.status, 0);
    bytes pflog(64, 0);
    pflog[0] = 61;
    pflog[1] = 2;
    EXPECT_EQ(c.run(pflog + ipv4_header(6)), static_cast<uint32_t>(SNAPLEN));
    EXPECT_EQ(c.run(pflog + ipv4_header(17)), 0u);
}
