#include "tests/capture/filter/filter_fixture.h"
#include "tests/support/frames.h"

#include <string>
#include <vector>

using namespace filter_test;
using frames::bytes;

namespace
{

bytes transport(uint8_t protocol, uint16_t source, uint16_t destination)
{
    if (protocol == 6)
        return frames::tcp({.source_port = source, .destination_port = destination}, {});
    // UDP, and SCTP whose common header also starts with the two ports.
    bytes b = frames::udp({.source_port = source, .destination_port = destination}, {});
    b.resize(12, 0);
    return b;
}

bytes ipv4_frame(uint8_t protocol, uint16_t source, uint16_t destination, uint16_t flags_offset = 0, bytes options = {})
{
    frames::ipv4_fields ip;
    ip.protocol = protocol;
    ip.flags_offset = flags_offset;
    ip.options = options;
    ip.transport_checksum = 0;
    return frames::ethernet({}, frames::ipv4(ip, transport(protocol, source, destination)));
}

bytes ipv6_frame(uint8_t next_header, const bytes& payload, const bytes& extensions = {})
{
    frames::ipv6_fields ip;
    ip.next_header = next_header;
    ip.transport_checksum = 0;
    return frames::ethernet({.type = 0x86dd}, frames::ipv6(ip, payload, extensions));
}

bytes ipv6_frame(uint8_t protocol, uint16_t source, uint16_t destination)
{
    return ipv6_frame(protocol, transport(protocol, source, destination));
}

// An IPv6 extension header of 8 bytes naming the next one.
bytes extension(uint8_t next)
{
    return {next, 0, 0, 0, 0, 0, 0, 0};
}

// Programs with the protochain loop jump backwards, which the kernel's
// checker refuses; the library's validator accepts them.
void compile_protochain(compiled& c, const char* expression, int link_type = DLT_EN10MB)
{
    pcap_t* handle = pcap_open_dead(link_type, SNAPLEN);
    ASSERT_NE(handle, nullptr);
    c.status = pcap_compile(handle, &c.program, expression, 1, 0);
    c.error = c.status == 0 ? "" : pcap_error_text(handle);
    pcap_close(handle);
    if (c.status != 0)
        return;
    EXPECT_TRUE(bpf_check_program(c.program.instructions, static_cast<int>(c.program.count))) << expression;
    EXPECT_NE(kernel_attach_error(c.program), 0) << expression;
}

} // namespace

TEST(FilterPort, TcpPortOverIpv4AndIpv6)
{
    expect_matches("tcp port 80",
                   {
                       {"IPv4 destination", ipv4_frame(6, 1024, 80), true},
                       {"IPv4 source", ipv4_frame(6, 80, 1024), true},
                       {"IPv4 with options", ipv4_frame(6, 1024, 80, 0, {1, 1, 1, 1}), true},
                       {"first fragment", ipv4_frame(6, 1024, 80, 0x2000), true},
                       {"later fragment", ipv4_frame(6, 1024, 80, 0x0010), false},
                       {"UDP", ipv4_frame(17, 1024, 80), false},
                       {"other port", ipv4_frame(6, 1024, 81), false},
                       {"IPv6", ipv6_frame(6, 1024, 80), true},
                       // The port is read right behind the fixed header.
                       {"IPv6 behind a fragment header", ipv6_frame(44, transport(6, 1024, 80), extension(6)), false},
                   });
    expect_matches("port 53", {
                                  {"UDP", ipv4_frame(17, 1024, 53), true},
                                  {"TCP", ipv4_frame(6, 53, 1024), true},
                                  {"SCTP", ipv4_frame(132, 53, 1024), true},
                                  {"SCTP over IPv6", ipv6_frame(132, 1024, 53), true},
                                  {"ICMP", ipv4_frame(1, 53, 53), false},
                              });
    expect_matches("udp port 0x16", {{"UDP 22", ipv4_frame(17, 22, 9), true}, {"TCP 22", ipv4_frame(6, 22, 9), false}});
    expect_matches("sctp dst port 9",
                   {{"destination", ipv4_frame(132, 1, 9), true}, {"source", ipv4_frame(132, 9, 1), false}});
    expect_matches("src and dst port 7", {{"both", ipv6_frame(17, 7, 7), true}, {"one", ipv6_frame(17, 7, 8), false}});
}

TEST(FilterPort, TheIpv6TestRunsFirst)
{
    std::string text = compile_text("tcp port 80");
    ASSERT_EQ(text.find("error"), std::string::npos) << text;
    EXPECT_LT(text.find("#0x86dd"), text.find("#0x800 ")) << text;
}

TEST(FilterPort, PortRanges)
{
    expect_matches("portrange 6000-6010", {
                                              {"low end", ipv4_frame(17, 6000, 1), true},
                                              {"high end", ipv4_frame(6, 1, 6010), true},
                                              {"below", ipv4_frame(6, 5999, 1), false},
                                              {"above", ipv6_frame(17, 6011, 1), false},
                                              {"IPv6 inside", ipv6_frame(6, 1, 6005), true},
                                          });
    EXPECT_EQ(compile_text("portrange 100-90"), compile_text("portrange 90-100"));
    EXPECT_EQ(compile_text("udp portrange 0x10-0x20"), compile_text("udp portrange 16-32"));
    EXPECT_EQ(compile_text("tcp portrange 80"), compile_text("tcp portrange 80-80"));
    expect_matches("tcp src portrange 1-1023 and dst portrange 1024-65535",
                   {{"client", ipv4_frame(6, 22, 40000), true}, {"server", ipv4_frame(6, 40000, 22), false}});
}

TEST(FilterPort, PortErrors)
{
    struct row {
        const char* expression;
        const char* error;
    };
    const row rows[] = {
        {"port 70000", "illegal port number 70000 > 65535"},
        {"portrange 70000", "illegal port number 70000 > 65535"},
        {"portrange 1-70000", "illegal port number 70000 > 65535"},
        {"portrange 70001-70000", "illegal port number 70001 > 65535"},
        {"ip port 80", "illegal qualifier of 'port'"},
        {"icmp portrange 1-2", "illegal qualifier of 'portrange'"},
        {"ip6 port domain", "illegal qualifier of 'port'"},
        {"ip6 portrange 1", "illegal qualifier of 'portrange'"},
        {"portrange \\80", "port range '80' contains no hyphen"},
        {"portrange 1-2-3", "port range '1-2-3' contains more than one hyphen"},
        {"portrange \\-5", "port range '-5' has no starting port"},
        {"portrange \\5-", "port range '5-' has no ending port"},
        // The first part is converted before the missing end is noticed.
        {"portrange \\x9-", "'x9' is not a valid port"},
        {"portrange 1-x9", "'x9' is not a valid port"},
        {"portrange 1-99999999999", "number 99999999999 overflows 32 bits"},
        {"port no-such-service", "unknown port 'no-such-service'"},
        {"ra port 1", "'ra' is not a valid qualifier for ports"},
        {"addr2 portrange 1-2", "'addr2' and 'address2' are not valid qualifiers for port ranges"},
        {"ta portrange 1-2", "'ta' is not a valid qualifier for port ranges"},
        {"port 1.2.3.4", "'port' modifier applied to IP address"},
    };
    for (const row& r : rows)
        EXPECT_EQ(compile_error(r.expression), r.error) << r.expression;
}

TEST(FilterPort, ServiceNames)
{
    // domain is 53 over TCP and UDP in every services database.
    EXPECT_EQ(compile_text("port domain"), compile_text("port 53"));
    EXPECT_EQ(compile_text("udp port domain"), compile_text("udp port 53"));
    EXPECT_EQ(compile_text("portrange domain-80"), compile_text("portrange 53-80"));
}

TEST(FilterProto, NumbersAndNames)
{
    EXPECT_EQ(compile_text("ip proto \\tcp"), compile_text("ip proto 6"));
    EXPECT_EQ(compile_text("ip6 proto \\udp"), compile_text("ip6 proto 17"));
    EXPECT_EQ(compile_text("ether proto \\ip6"), compile_text("ether proto 0x86dd"));
    EXPECT_EQ(compile_text("ether proto \\netbeui"), compile_text("ether proto 0xf0"));
    EXPECT_EQ(compile_text("iso proto \\esis"), compile_text("iso proto 130"));
    expect_matches("proto 17",
                   {{"IPv4 UDP", ipv4_frame(17, 1, 2), true},
                    {"IPv6 UDP", ipv6_frame(17, 1, 2), true},
                    {"IPv6 UDP behind a fragment header", ipv6_frame(44, transport(17, 1, 2), extension(17)), true},
                    {"TCP", ipv4_frame(6, 1, 2), false}});
    struct row {
        const char* expression;
        const char* error;
    };
    const row rows[] = {
        {"ip proto \\no-such-protocol", "unknown ip proto 'no-such-protocol'"},
        {"ether proto \\IP", "unknown ether proto 'IP'"},
        {"iso proto \\ESIS", "unknown osi proto 'ESIS'"},
        {"tcp proto \\ip", "unknown protocol: ip"},
        {"tcp proto 6", "'tcp proto' is bogus"},
        {"ip protochain \\no-such-protocol", "unknown ip proto 'no-such-protocol'"},
    };
    for (const row& r : rows)
        EXPECT_EQ(compile_error(r.expression), r.error) << r.expression;
}

TEST(FilterProtochain, WalksTheHeaderChain)
{
    compiled six;
    compile_protochain(six, "protochain 6");
    bytes ah = {6, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; // payload length 1: (1 + 2) * 4 bytes
    frames::ipv4_fields over_ah;
    over_ah.protocol = 51;
    expect_matches(six, "protochain 6",
                   {
                       {"IPv4 TCP", ipv4_frame(6, 1, 2), true},
                       {"IPv4 UDP", ipv4_frame(17, 1, 2), false},
                       {"IPv4 AH then TCP",
                        frames::ethernet({}, frames::ipv4(over_ah, frames::concat({ah, transport(6, 1, 2)}))), true},
                       {"IPv6 hop-by-hop, routing, TCP",
                        ipv6_frame(0, transport(6, 1, 2), frames::concat({extension(43), extension(6)})), true},
                       {"IPv6 destination options, fragment, TCP",
                        ipv6_frame(60, transport(6, 1, 2), frames::concat({extension(44), extension(6)})), true},
                       {"IPv6 hop-by-hop then UDP", ipv6_frame(0, transport(17, 1, 2), extension(17)), false},
                       // A chain that runs past the captured bytes rejects.
                       {"IPv6 truncated chain", ipv6_frame(0, {}, extension(43)), false},
                   });
    compiled none;
    compile_protochain(none, "ip6 protochain 59");
    expect_matches(none, "ip6 protochain 59",
                   {
                       {"hop-by-hop then no next header", ipv6_frame(0, {}, extension(59)), true},
                       {"TCP", ipv6_frame(6, 1, 2), false},
                   });
}

TEST(FilterProtochain, LoopStepsBackAndIsNotOptimised)
{
    compiled c;
    compile_protochain(c, "ip protochain 6");
    ASSERT_EQ(c.status, 0) << c.error;
    EXPECT_EQ(c.text(), "(000) ldh      [12]\n"
                        "(001) jeq      #0x800           jt 2\tjf 20\n"
                        "(002) ldb      [23]\n"
                        "(003) ldxb     4*([14]&0xf)\n"
                        "(004) jeq      #0x6             jt 17\tjf 5\n"
                        "(005) jeq      #0x3b            jt 17\tjf 6\n"
                        "(006) add      #0\n"
                        "(007) jeq      #0x33            jt 8\tjf 17\n"
                        "(008) ldb      [x + 14]\n"
                        "(009) st       M[0]\n"
                        "(010) ldb      [x + 15]\n"
                        "(011) add      #2\n"
                        "(012) mul      #4\n"
                        "(013) add      x\n"
                        "(014) tax      \n"
                        "(015) ld       M[0]\n"
                        "(016) ja       4\n"
                        "(017) add      #0\n"
                        "(018) jeq      #0x6             jt 19\tjf 20\n"
                        "(019) ret      #262144\n"
                        "(020) ret      #0\n");
}

TEST(FilterProtochain, Refusals)
{
    compiled radio;
    compile_protochain(radio, "protochain 6", DLT_IEEE802_11_RADIO);
    EXPECT_EQ(radio.error, "'protochain' not supported with variable length headers");
    compiled pflog;
    compile_protochain(pflog, "ip6 protochain 6", DLT_PFLOG);
    EXPECT_EQ(pflog.error, "'protochain' not supported with variable length headers");
    compiled tcp;
    compile_protochain(tcp, "tcp protochain 6");
    EXPECT_EQ(tcp.error, "bad protocol applied for 'protochain'");
    compiled address;
    compile_protochain(address, "protochain 1.2.3.4");
    EXPECT_EQ(address.error, "'protochain' modifier applied to IP address");
}
