#include "tests/capture/filter/filter_fixture.h"

#include <string>
#include <vector>

using namespace filter_test;

namespace
{

using bytes = std::vector<uint8_t>;

constexpr uint32_t ACCEPT = SNAPLEN;

bytes ethernet(uint16_t type_or_length, const bytes& payload)
{
    bytes frame(12, 0);
    frame.push_back(static_cast<uint8_t>(type_or_length >> 8));
    frame.push_back(static_cast<uint8_t>(type_or_length));
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.resize(std::max<size_t>(frame.size(), 60), 0);
    return frame;
}

bytes ipv6_packet(uint8_t next_header, const bytes& rest = {})
{
    bytes ip(40, 0);
    ip[0] = 0x60;
    ip[6] = next_header;
    ip.insert(ip.end(), rest.begin(), rest.end());
    return ip;
}

bytes ipv4_packet(uint8_t protocol, uint16_t fragment = 0)
{
    bytes ip(20, 0);
    ip[0] = 0x45;
    ip[6] = static_cast<uint8_t>(fragment >> 8);
    ip[7] = static_cast<uint8_t>(fragment);
    ip[9] = protocol;
    return ip;
}

} // namespace

TEST(FilterLinkTypeTests, EthernetFramings)
{
    expect_matches("ipx", {
                              {"802.2 with the IPX SAP", ethernet(40, {0xe0, 0xe0, 0x03}), true},
                              {"raw 802.3", ethernet(40, {0xff, 0xff}), true},
                              {"SNAP", ethernet(40, {0xaa, 0xaa, 0x03, 0, 0, 0, 0x81, 0x37}), true},
                              {"Ethernet II", ethernet(0x8137, {}), true},
                              {"802.2 with another SAP", ethernet(40, {0x42, 0x42, 0x03}), false},
                              {"IPX SAP in an Ethernet II frame", ethernet(0x0800, {0xe0, 0xe0}), false},
                          });
    expect_matches("stp", {
                              {"802.3 to the STP SAP", ethernet(38, {0x42, 0x42, 0x03}), true},
                              {"type field above 1500", ethernet(0x0800, {0x42}), false},
                          });
    expect_matches("netbeui", {
                                  {"both SAPs", ethernet(38, {0xf0, 0xf0}), true},
                                  {"source SAP differs", ethernet(38, {0xf0, 0xf1}), false},
                              });
    expect_matches("atalk",
                   {
                       {"SNAP with Apple's OUI", ethernet(40, {0xaa, 0xaa, 0x03, 0x08, 0x00, 0x07, 0x80, 0x9b}), true},
                       {"Ethernet II", ethernet(0x809b, {}), true},
                       {"SNAP with OUI 0", ethernet(40, {0xaa, 0xaa, 0x03, 0, 0, 0, 0x80, 0x9b}), false},
                   });
    expect_matches("tcp", {
                              {"IPv4", ethernet(0x0800, ipv4_packet(6)), true},
                              {"IPv6", ethernet(0x86dd, ipv6_packet(6)), true},
                              {"IPv6 behind a fragment header", ethernet(0x86dd, ipv6_packet(44, {6})), true},
                              {"IPv4 UDP", ethernet(0x0800, ipv4_packet(17)), false},
                          });
    expect_matches("icmp", {
                               {"IPv4", ethernet(0x0800, ipv4_packet(1)), true},
                               {"IPv6 with next header 1", ethernet(0x86dd, ipv6_packet(1)), false},
                           });
}

TEST(FilterLinkTypeTests, OtherFramings)
{
    struct row {
        const char* expression;
        int link_type;
        const char* program;
    };
    const row rows[] = {
        {"arp", DLT_RAW,
         "(000) ld       #0x1\n(001) jeq      #0x0             jt 2\tjf 3\n"
         "(002) ret      #262144\n(003) ret      #0\n"},
        {"ip", DLT_IPV4,
         "(000) ld       #0x0\n(001) jeq      #0x0             jt 2\tjf 3\n"
         "(002) ret      #262144\n(003) ret      #0\n"},
        {"iso", DLT_C_HDLC,
         "(000) ldh      [2]\n(001) jeq      #0xfefe          jt 2\tjf 3\n"
         "(002) ret      #262144\n(003) ret      #0\n"},
        {"ip", DLT_PPP_BSDOS,
         "(000) ldh      [5]\n(001) jeq      #0x21            jt 6\tjf 2\n"
         "(002) ldh      [5]\n(003) jeq      #0x2d            jt 6\tjf 4\n"
         "(004) ldh      [5]\n(005) jeq      #0x2f            jt 6\tjf 7\n"
         "(006) ret      #262144\n(007) ret      #0\n"},
        {"ip", DLT_ARCNET,
         "(000) ldb      [2]\n(001) jeq      #0xd4            jt 4\tjf 2\n"
         "(002) ldb      [2]\n(003) jeq      #0xf0            jt 4\tjf 5\n"
         "(004) ret      #262144\n(005) ret      #0\n"},
        {"ip6", DLT_PFLOG,
         "(000) ldb      [1]\n(001) jeq      #0xa             jt 2\tjf 3\n"
         "(002) ret      #262144\n(003) ret      #0\n"},
        {"ip", DLT_FRELAY,
         "(000) ldh      [2]\n(001) jeq      #0x3cc           jt 2\tjf 3\n"
         "(002) ret      #262144\n(003) ret      #0\n"},
        {"ip6", DLT_IPNET,
         "(000) ldb      [1]\n(001) jeq      #0x1a            jt 2\tjf 3\n"
         "(002) ret      #262144\n(003) ret      #0\n"},
        {"arp", DLT_JUNIPER_ETHER,
         "(000) ld       [0]\n(001) and      #0xffffff00\n"
         "(002) jeq      #0x4d474300      jt 3\tjf 4\n(003) ret      #262144\n(004) ret      #0\n"},
        {"atalk", DLT_LTALK,
         "(000) ld       #0x0\n(001) jeq      #0x0             jt 2\tjf 3\n"
         "(002) ret      #262144\n(003) ret      #0\n"},
        // Cooked captures mark 802.2 frames with protocol 4.
        {"stp", DLT_LINUX_SLL,
         "(000) ldh      [14]\n(001) jeq      #0x4             jt 2\tjf 5\n"
         "(002) ldb      [16]\n(003) jeq      #0x42            jt 4\tjf 5\n"
         "(004) ret      #262144\n(005) ret      #0\n"},
        {"ip", DLT_FDDI,
         "(000) ldh      [19]\n(001) jeq      #0x800           jt 2\tjf 3\n"
         "(002) ret      #262144\n(003) ret      #0\n"},
    };
    for (const row& r : rows)
        EXPECT_EQ(compile_text(r.expression, r.link_type), r.program) << r.expression << " on " << r.link_type;
    EXPECT_EQ(compile_text("ip", DLT_JUNIPER_ETHER), compile_text("arp", DLT_JUNIPER_ETHER));
}

TEST(FilterLinkTypeTests, LoopbackFamilyFollowsTheCaptureFile)
{
    compiled live;
    compile_into(live, "ip6", DLT_NULL);
    EXPECT_EQ(live.run({10, 0, 0, 0}), ACCEPT);
    EXPECT_EQ(live.run({24, 0, 0, 0}), 0u);

    auto as_file = [](pcap_t* h) { h->savefile = stdin; };
    auto as_swapped_file = [](pcap_t* h) {
        h->savefile = stdin;
        h->swapped = 1;
    };
    compiled file;
    compile_into(file, "ip6", DLT_NULL, SNAPLEN, 0, as_file);
    for (uint8_t family : {24, 28, 30})
        EXPECT_EQ(file.run({family, 0, 0, 0}), ACCEPT) << int(family);
    EXPECT_EQ(file.run({10, 0, 0, 0}), 0u);
    compiled swapped;
    compile_into(swapped, "ip6", DLT_NULL, SNAPLEN, 0, as_swapped_file);
    EXPECT_EQ(swapped.run({0, 0, 0, 28}), ACCEPT);
}

TEST(FilterLinkTypeTests, LlcKeywords)
{
    auto llc_frame = [](uint8_t control) { return ethernet(40, {0x42, 0x42, control}); };
    struct row {
        const char* expression;
        uint8_t control;
        bool matches;
    };
    const row rows[] = {
        {"llc", 0x03, true},       {"llc i", 0x00, true},       {"llc I", 0x01, false},   {"llc s", 0x01, true},
        {"llc s", 0x03, false},    {"llc u", 0x03, true},       {"llc rr", 0x01, true},   {"llc RR", 0x05, false},
        {"llc rnr", 0x05, true},   {"llc rulenum", 0x15, true}, {"llc rej", 0x09, true},  {"llc ui", 0x13, true},
        {"llc ui", 0x03, true},    {"llc xid", 0xbf, true},     {"llc test", 0xe3, true}, {"llc frmr", 0x87, true},
        {"llc sabme", 0x6f, true}, {"llc disc", 0x43, true},
    };
    for (const row& r : rows)
        expect_matches(r.expression, {{"control byte", llc_frame(r.control), r.matches}});
    expect_matches("llc",
                   {{"raw 802.3", ethernet(40, {0xff, 0xff}), false}, {"Ethernet II", ethernet(0x0800, {}), false}});
    EXPECT_EQ(compile_text("llc", DLT_FDDI), "(000) ld       #0x0\n(001) jeq      #0x0             jt 2\tjf 3\n"
                                             "(002) ret      #262144\n(003) ret      #0\n");
}

TEST(FilterLinkTypeTests, Refusals)
{
    struct row {
        const char* expression;
        int link_type;
        const char* error;
    };
    const row rows[] = {
        {"llc", DLT_RAW, "'llc' not supported for Raw IP"},
        {"ip", DLT_MFR, "Multi-link Frame Relay link-layer type filtering not implemented"},
        {"ip", DLT_NFLOG, "NFLOG link-layer type filtering not implemented"},
        {"ip", DLT_IEEE802_15_4_NOFCS, "IEEE 802.15.4 link-layer type filtering not implemented"},
        {"ip", DLT_MTP2, "MTP2 link-layer type filtering not implemented"},
        {"radio", DLT_EN10MB, "'radio' is not a valid protocol type"},
    };
    for (const row& r : rows)
        EXPECT_EQ(compile_error(r.expression, r.link_type), r.error) << r.expression;
}

TEST(FilterLinkTypeTests, IsisPduTypes)
{
    auto isis = [](uint8_t pdu_type) { return ethernet(40, {0xfe, 0xfe, 0x03, 0x83, 0x1b, 0x01, 0x00, pdu_type}); };
    expect_matches("l1", {{"L1 LSP", isis(18), true}, {"L2 LSP", isis(20), false}});
    expect_matches("l2", {{"L2 LSP", isis(20), true}, {"L1 CSNP", isis(24), false}});
    expect_matches("psnp", {{"L2 PSNP", isis(27), true}, {"L2 CSNP", isis(25), false}});
    expect_matches("isis", {{"any", isis(15), true}, {"ES-IS", ethernet(40, {0xfe, 0xfe, 0x03, 0x82}), false}});
}

TEST(FilterLinkTypeTests, KernelRefusesWhatTheValidatorRefuses)
{
    // The acceptance check made on every compiled program is a real one.
    bpf_instruction bad[] = {{0x15, 5, 0, 0}, {0x06, 0, 0, 0}};
    EXPECT_NE(kernel_attach_error({2, bad}), 0);
    bpf_instruction good[] = {{0x06, 0, 0, 1}};
    EXPECT_EQ(kernel_attach_error({1, good}), 0);
}
