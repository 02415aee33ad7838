#include "tests/capture/filter/filter_fixture.h"
#include "tests/support/frames.h"

#include <string>
#include <vector>

using namespace filter_test;
using frames::bytes;

namespace
{

constexpr uint32_t ACCEPT = SNAPLEN;

bytes ipv4_frame(const std::string& source, const std::string& destination, uint16_t type = 0x0800)
{
    frames::ipv4_fields ip;
    ip.source = source;
    ip.destination = destination;
    return frames::ethernet({.type = type}, frames::ipv4(ip, frames::udp({}, {})));
}

bytes ipv6_frame(const std::string& source, const std::string& destination)
{
    frames::ipv6_fields ip;
    ip.source = source;
    ip.destination = destination;
    return frames::ethernet({.type = 0x86dd}, frames::ipv6(ip, frames::udp({}, {})));
}

// ARP or RARP over Ethernet: sender protocol address at 14, target at 24.
bytes arp_frame(uint16_t type, const std::string& sender, const std::string& target)
{
    bytes body = frames::from_hex("0001 0800 06 04 0001 020000000001");
    bytes s = frames::ipv4_address(sender);
    body.insert(body.end(), s.begin(), s.end());
    bytes hardware(6, 0);
    body.insert(body.end(), hardware.begin(), hardware.end());
    bytes t = frames::ipv4_address(target);
    body.insert(body.end(), t.begin(), t.end());
    return frames::ethernet({.type = type}, body);
}

struct error_row {
    const char* expression;
    const char* error;
    int link_type = DLT_EN10MB;
};

void expect_errors(const std::vector<error_row>& rows)
{
    for (const error_row& r : rows)
        EXPECT_EQ(compile_error(r.expression, r.link_type), r.error) << r.expression;
}

} // namespace

TEST(FilterHost, ShortNumbersAndTextsNameNetworks)
{
    expect_matches("net 10", {
                                 {"10.2.3.4", ipv4_frame("10.2.3.4", "192.0.2.2"), true},
                                 {"destination 10.255.0.1", ipv4_frame("192.0.2.1", "10.255.0.1"), true},
                                 {"11.0.0.1", ipv4_frame("11.0.0.1", "192.0.2.2"), false},
                             });
    expect_matches("net 10.1", {
                                   {"10.1.9.9", ipv4_frame("10.1.9.9", "192.0.2.2"), true},
                                   {"10.2.0.1", ipv4_frame("10.2.0.1", "192.0.2.2"), false},
                               });
    // The shifting stops at once for 0: the mask stays all ones.
    expect_matches("net 0", {
                                {"0.0.0.0", ipv4_frame("0.0.0.0", "192.0.2.2"), true},
                                {"0.1.0.0", ipv4_frame("0.1.0.0", "192.0.2.2"), false},
                            });
    // A dotted text of fewer than four parts is a network after 'host' too.
    expect_matches("host 10.1", {
                                    {"10.1.5.5", ipv4_frame("192.0.2.1", "10.1.5.5"), true},
                                    {"10.2.5.5", ipv4_frame("192.0.2.1", "10.2.5.5"), false},
                                });
    expect_matches("net 192.168.0.0 mask 255.255.0.0", {
                                                           {"inside", ipv4_frame("192.168.7.1", "192.0.2.2"), true},
                                                           {"outside", ipv4_frame("192.169.0.1", "192.0.2.2"), false},
                                                       });
    EXPECT_EQ(compile_text("net 10"), compile_text("net 10.0.0.0/8"));
    EXPECT_EQ(compile_text("net 172.16"), compile_text("net 172.16.0.0 mask 255.255.0.0"));
}

TEST(FilterHost, PrefixCompilesToAMaskedWordAtEachAddressField)
{
    EXPECT_EQ(compile_text("ip src net 10.0.0.0/8"), "(000) ldh      [12]\n"
                                                     "(001) jeq      #0x800           jt 2\tjf 6\n"
                                                     "(002) ld       [26]\n"
                                                     "(003) and      #0xff000000\n"
                                                     "(004) jeq      #0xa000000       jt 5\tjf 6\n"
                                                     "(005) ret      #262144\n"
                                                     "(006) ret      #0\n");
    EXPECT_EQ(compile_text("ip dst host 192.0.2.1"), "(000) ldh      [12]\n"
                                                     "(001) jeq      #0x800           jt 2\tjf 5\n"
                                                     "(002) ld       [30]\n"
                                                     "(003) jeq      #0xc0000201      jt 4\tjf 5\n"
                                                     "(004) ret      #262144\n"
                                                     "(005) ret      #0\n");
    // A prefix of 0 matches every IPv4 packet.
    expect_matches("ip net 0.0.0.0/0", {{"any address", ipv4_frame("203.0.113.9", "198.51.100.1"), true}});
}

TEST(FilterHost, UnqualifiedHostCoversIpv4ArpAndRarp)
{
    const char* a = "10.0.0.1";
    std::vector<match_row> rows = {
        {"IPv4 source", ipv4_frame(a, "10.9.9.9"), true},
        {"IPv4 destination", ipv4_frame("10.9.9.9", a), true},
        {"ARP sender", arp_frame(0x0806, a, "10.9.9.9"), true},
        {"ARP target", arp_frame(0x0806, "10.9.9.9", a), true},
        {"RARP sender", arp_frame(0x8035, a, "10.9.9.9"), true},
        {"RARP target", arp_frame(0x8035, "10.9.9.9", a), true},
        {"other addresses", ipv4_frame("10.9.9.8", "10.9.9.9"), false},
        {"ARP with other addresses", arp_frame(0x0806, "10.9.9.8", "10.9.9.9"), false},
        // The address bytes of an IPv4 frame read under another type.
        {"not IP, ARP or RARP", ipv4_frame(a, a, 0x88b5), false},
    };
    expect_matches("host 10.0.0.1", rows);
    expect_matches("arp host 10.0.0.1", {
                                            {"ARP target", arp_frame(0x0806, "10.9.9.9", a), true},
                                            {"IPv4", ipv4_frame(a, "10.9.9.9"), false},
                                            {"RARP", arp_frame(0x8035, a, a), false},
                                        });
    expect_matches("rarp src host 10.0.0.1", {
                                                 {"RARP sender", arp_frame(0x8035, a, "10.9.9.9"), true},
                                                 {"RARP target", arp_frame(0x8035, "10.9.9.9", a), false},
                                             });
    expect_matches("src and dst host 10.0.0.1", {
                                                    {"both", ipv4_frame(a, a), true},
                                                    {"source only", ipv4_frame(a, "10.9.9.9"), false},
                                                    {"destination only", ipv4_frame("10.9.9.9", a), false},
                                                });
}

TEST(FilterHost, AfterMplsOnlyIpv4IsTested)
{
    auto after_mpls = [](int protocol) {
        compiler_fixture f;
        f.state.mpls_depth = 1;
        return f.finish(gen_host_test(&f.state, 0x0a000001, 0xffffffff, protocol, DIR_SRC, KIND_HOST));
    };
    EXPECT_EQ(after_mpls(PROTO_DEFAULT), after_mpls(PROTO_IP));
}

TEST(FilterHost, Ipv6HostsAndNetworks)
{
    expect_matches("host 2001:db8::1", {
                                           {"source", ipv6_frame("2001:db8::1", "2001:db8::2"), true},
                                           {"destination", ipv6_frame("2001:db8::2", "2001:db8::1"), true},
                                           {"neither", ipv6_frame("2001:db8::2", "2001:db8::3"), false},
                                       });
    expect_matches("ip6 src net 2001:db8::/32", {
                                                    {"inside", ipv6_frame("2001:db8:ffff::9", "::1"), true},
                                                    {"outside", ipv6_frame("2001:db9::1", "2001:db8::1"), false},
                                                });
    // A prefix that ends inside a byte.
    expect_matches("net fe80::/10", {
                                        {"fe80", ipv6_frame("fe80::1", "::2"), true},
                                        {"febf", ipv6_frame("::2", "febf::1"), true},
                                        {"fec0", ipv6_frame("fec0::1", "::2"), false},
                                    });
    expect_matches("dst net ::/0", {{"any", ipv6_frame("2001:db8::1", "2001:db8::2"), true},
                                    {"IPv4", ipv4_frame("10.0.0.1", "10.0.0.2"), false}});
}

TEST(FilterHost, DecnetNodeInEveryRoutingHeaderForm)
{
    // 1.2 is area 1, node 2: 0x0402, stored little-endian.
    auto routing = [](bool padded, bool long_form, uint16_t node_at_source) {
        bytes header = {0x00, 0x00};
        if (padded)
            header.push_back(0x81);
        header.push_back(long_form ? 0x26 : 0x02);
        bytes rest(long_form ? 20 : 6, 0);
        size_t source = long_form ? 14 : 2; // behind the flags byte
        rest[source] = static_cast<uint8_t>(node_at_source);
        rest[source + 1] = static_cast<uint8_t>(node_at_source >> 8);
        header.insert(header.end(), rest.begin(), rest.end());
        return frames::ethernet({.type = 0x6003}, header);
    };
    std::vector<match_row> rows;
    for (bool padded : {false, true}) {
        for (bool long_form : {false, true}) {
            std::string what = std::string(padded ? "padded " : "") + (long_form ? "long" : "short");
            rows.push_back({what, routing(padded, long_form, 0x0402), true});
            rows.push_back({what + ", other node", routing(padded, long_form, 0x0403), false});
        }
    }
    expect_matches("decnet src 1.2", rows);
    EXPECT_EQ(compile_text("decnet src 1.2"), compile_text("decnet src 1026"));
}

TEST(FilterHost, HostNamesFromTheHostDatabase)
{
    // localhost is in every host database with 127.0.0.1.
    expect_matches("host localhost", {
                                         {"127.0.0.1", ipv4_frame("127.0.0.1", "10.0.0.1"), true},
                                         {"127.0.0.2", ipv4_frame("127.0.0.2", "10.0.0.1"), false},
                                     });
    // Without a type field a name is tested as an ip (and ip6) host.
    compiled raw;
    compile_into(raw, "host localhost", DLT_RAW);
    ASSERT_EQ(raw.status, 0) << raw.error;
    frames::ipv4_fields ip;
    ip.source = "127.0.0.1";
    EXPECT_EQ(raw.run(frames::ipv4(ip, frames::udp({}, {}))), ACCEPT);
    EXPECT_EQ(raw.text().find("#0x806"), std::string::npos);
}

TEST(FilterHost, AddressErrors)
{
    expect_errors({
        {"tcp host 10.0.0.1", "'tcp' modifier applied to host"},
        {"tcp net 10", "'tcp' modifier applied to net"},
        {"l1 host 10.0.0.1", "'l1' modifier applied to host"},
        {"carp net 10.0.0.0/8", "'carp' modifier applied to net"},
        {"ether net 10.0.0.0/8", "link-layer modifier applied to net"},
        {"ip6 host 10.0.0.1", "'ip6' modifier applied to ip host"},
        {"atalk host 10.0.0.1", "AppleTalk host filtering not implemented"},
        {"lat host 10.0.0.1", "LAT host filtering not implemented"},
        {"mopdl host 10.0.0.1", "MOPDL host filtering not implemented"},
        {"aarp host 10.0.0.1", "AARP host filtering not implemented"},
        {"iso host 10.0.0.1", "ISO host filtering not implemented"},
        {"ipx host 10.0.0.1", "IPX host filtering not implemented"},
        {"tcp host ::1", "'tcp' modifier applied to ip6 host"},
        {"ip net ::/8", "'ip' modifier applied to ip6 net"},
        {"decnet host ::1", "'decnet' modifier applied to ip6 host"},
        {"ether host ::1", "link-layer modifier applied to ip6 host"},
        {"atalk net ::/16", "AppleTalk modifier applied to ip6 net"},
        {"ether host 10.0.0.1", "illegal link layer address"},
        {"addr1 host 10.0.0.1",
         "'addr1' and 'address1' are not valid qualifiers for addresses other than 802.11 MAC addresses"},
        {"addr4 net 10",
         "'addr4' and 'address4' are not valid qualifiers for addresses other than 802.11 MAC addresses"},
        {"ra host ::1", "'ra' is not a valid qualifier for addresses other than 802.11 MAC addresses"},
        {"decnet ta host 1.2", "'ta' is not a valid qualifier for addresses other than 802.11 MAC addresses"},
        {"decnet host 1.2.3", "malformed decnet address '1.2.3'"},
        {"decnet host alpha", "decnet name support not included, 'alpha' cannot be translated\n"},
        {"host 1.256", "invalid IPv4 address '1.256'"},
        {"net 10.0.0.0 mask 255.0.300.0", "invalid IPv4 address '255.0.300.0'"},
        {"net 192.168.1.1/24", "non-network bits set in \"192.168.1.1/24\""},
        {"net 192.168.1.1 mask 255.255.255.0", "non-network bits set in \"192.168.1.1 mask 255.255.255.0\""},
        {"net 192.168.1.0/33", "mask length must be <= 32"},
        {"host 192.168.1.0/24", "Mask syntax for networks only"},
        {"ip6 host 2001:db8::/64", "Mask syntax for networks only"},
        {"ip6 net 2001:db8::1/64", "non-network bits set in \"2001:db8::1/64\""},
        {"ip6 net 2001:db8::/129", "mask length must be <= 128"},
        {"net unknown-network-name", "unknown network 'unknown-network-name'"},
        {"gateway 10.0.0.1", "'gateway' requires a name"},
        {"gateway alpha", "'gateway' not supported in this configuration"},
        // A link type without a network layer has no offset to load from.
        {"ip host 10.0.0.1", "no such offset: Juniper Encryption Services PIC has no link-layer payload",
         DLT_JUNIPER_ES},
    });
}

TEST(FilterHost, WlanSourceSkipsControlFramesAndAddr1TakesEveryFrame)
{
    auto frame = [](uint8_t fc0, uint8_t fc1) {
        bytes f(30, 0);
        f[0] = fc0;
        f[1] = fc1;
        // The same address in every address field.
        for (size_t field : {4u, 10u, 16u, 24u})
            f[field + 5] = 0x0a;
        return f;
    };
    const char* mac = "00:00:00:00:00:0a";
    std::string source = std::string("wlan src ") + mac;
    std::string addr1 = std::string("wlan addr1 ") + mac;
    std::string addr4 = std::string("wlan addr4 ") + mac;
    std::string addr2 = std::string("wlan addr2 ") + mac;
    std::string ta = std::string("wlan ta ") + mac;
    std::vector<match_row> source_rows = {
        {"management", frame(0x80, 0x00), true},
        {"data", frame(0x08, 0x00), true},
        {"control (RTS)", frame(0xb4, 0x00), false},
    };
    expect_matches(source.c_str(), source_rows, DLT_IEEE802_11);
    expect_matches(addr1.c_str(), {{"management", frame(0x80, 0x00), true}, {"control (ACK)", frame(0xd4, 0x00), true}},
                   DLT_IEEE802_11);
    expect_matches(addr4.c_str(),
                   {{"to and from DS", frame(0x08, 0x03), true}, {"to DS only", frame(0x08, 0x01), false}},
                   DLT_IEEE802_11);
    // CTS and ACK carry no transmitter address.
    expect_matches(
        addr2.c_str(),
        {{"RTS", frame(0xb4, 0x00), true}, {"CTS", frame(0xc4, 0x00), false}, {"ACK", frame(0xd4, 0x00), false}},
        DLT_IEEE802_11);
    expect_matches(ta.c_str(), {{"data", frame(0x08, 0x00), true}, {"management", frame(0x80, 0x00), false}},
                   DLT_IEEE802_11);
}
