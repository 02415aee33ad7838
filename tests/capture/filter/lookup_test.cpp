#include "tests/capture/filter/filter_fixture.h"
#include "tests/support/frames.h"
#include "tests/support/process.h"

#include <filesystem>
#include <netdb.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace filter_test;

TEST(FilterLookup, DottedIpv4Texts)
{
    struct row {
        const char* text;
        int bits;
        uint32_t value;
    };
    const row rows[] = {
        {"10", 8, 10},
        {"10.1", 16, 0x0a01},
        {"10.1.2", 24, 0x0a0102},
        {"192.168.1.255", 32, 0xc0a801ff},
        {"0255.0.0.1", 32, 0xff000001},
        {"1.256", -1, 0},
        // Rejected once a part is above 25 before its last digit.
        {"1.2550", -1, 0},
        {"1000.1", -1, 0},
    };
    for (const row& r : rows) {
        uint32_t value = 0;
        EXPECT_EQ(parse_dotted_ipv4(r.text, &value), r.bits) << r.text;
        if (r.bits > 0) {
            EXPECT_EQ(value, r.value) << r.text;
        }
    }
}

TEST(FilterLookup, DecnetAddressTexts)
{
    uint32_t value = 0;
    EXPECT_EQ(parse_decnet_address("1.1", &value), 32);
    EXPECT_EQ(value, 0x0401u);
    EXPECT_EQ(parse_decnet_address("63.1023", &value), 32);
    EXPECT_EQ(value, 0xffffu);
    // Out-of-range parts keep their low bits.
    EXPECT_EQ(parse_decnet_address("64.1025", &value), 32);
    EXPECT_EQ(value, 0x0001u);
    for (const char* bad : {"1", "1.", ".1", "1.2.3", "a.1", "1.1x"})
        EXPECT_EQ(parse_decnet_address(bad, &value), 0) << bad;
    EXPECT_EQ(lookup_decnet_host("any", &value), 0);
}

TEST(FilterLookup, ProtocolNameTablesAreCaseSensitive)
{
    EXPECT_EQ(lookup_ethertype_name("ip6"), 0x86dd);
    EXPECT_EQ(lookup_ethertype_name("loopback"), 0x9000);
    EXPECT_EQ(lookup_ethertype_name("IP"), -1);
    EXPECT_EQ(lookup_ethertype_name("iso"), -1);
    EXPECT_EQ(lookup_llc_sap_name("iso"), 0xfe);
    EXPECT_EQ(lookup_llc_sap_name("netbeui"), 0xf0);
    EXPECT_EQ(lookup_llc_sap_name("ip"), -1);
}

TEST(FilterLookup, SystemDatabases)
{
    uint32_t port = 0;
    int transport = 0;
    ASSERT_TRUE(lookup_service_port("domain", &port, &transport));
    EXPECT_EQ(port, 53u);
    EXPECT_EQ(transport, PROTO_UNSPECIFIED);
    EXPECT_FALSE(lookup_service_port("no-such-service", &port, &transport));
    EXPECT_EQ(lookup_ip_protocol_number("tcp"), 6);
    EXPECT_EQ(lookup_ip_protocol_number("no-such-protocol"), -1);
    EXPECT_EQ(lookup_network_number("no-such-network"), 0u);
    addrinfo* list = lookup_host_addrinfo("127.0.0.1");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ai_next, nullptr);
    freeaddrinfo(list);
}

TEST(FilterLookup, ServicePortRanges)
{
    struct row {
        const char* text;
        int result;
        uint32_t first;
        uint32_t last;
        int transport;
    };
    // ssh and http are TCP-only, bootps and tftp UDP-only, domain both.
    const row rows[] = {
        {"ssh-http", 1, 22, 80, IPPROTO_TCP},         {"bootps-tftp", 1, 67, 69, IPPROTO_UDP},
        {"ssh-bootps", 1, 22, 67, PROTO_UNSPECIFIED}, {"domain-domain", 1, 53, 53, PROTO_UNSPECIFIED},
        {"domain-ssh", 1, 53, 22, PROTO_UNSPECIFIED}, {"ssh", 0, 0, 0, 0},
        {"ssh-no-such-service", 0, 0, 0, 0},          {"no-such-service-ssh", 0, 0, 0, 0},
    };
    for (const row& r : rows) {
        uint32_t first = 0;
        uint32_t last = 0;
        int transport = 0;
        EXPECT_EQ(lookup_service_port_range(r.text, &first, &last, &transport), r.result) << r.text;
        if (r.result == 1) {
            EXPECT_EQ(first, r.first) << r.text;
            EXPECT_EQ(last, r.last) << r.text;
            EXPECT_EQ(transport, r.transport) << r.text;
        }
    }
}

TEST(FilterLookup, HostIpv4ListInHostOrder)
{
    uint32_t** list = lookup_host_ipv4_list("192.0.2.7");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list[0], nullptr);
    EXPECT_EQ(*list[0], 0xc0000207u);
    EXPECT_EQ(list[1], nullptr);
    list = lookup_host_ipv4_list("localhost");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list[0], nullptr);
    EXPECT_EQ(*list[0], 0x7f000001u);
    EXPECT_EQ(lookup_host_ipv4_list("2001:db8::1"), nullptr);
}

// The static executable against system databases the test writes: /etc is
// replaced by a directory of the test's own in a private mount namespace.
namespace
{

const char* const UNSHARE = "/usr/bin/unshare";

struct database_files {
    std::string directory;
    std::string why_not; // empty when the test can run

    database_files()
    {
        why_not = process_test::root_unavailable("replacing /etc in a mount namespace needs root");
        if (!why_not.empty())
            return;
        if (access(UNSHARE, X_OK) != 0) {
            why_not = process_test::not_installed("unshare");
            return;
        }
        directory = process_test::temporary_directory();
        std::string etc = directory + "/etc";
        mkdir(etc.c_str(), 0755);
        // Files only: no name ever goes to a server.
        write(etc, "nsswitch.conf",
              "hosts: files\nnetworks: files\nprotocols: files\nservices: files\nethers: files\n");
        // Every line of a name, not only the first.
        write(etc, "host.conf", "multi on\n");
        write(etc, "hosts", "192.0.2.10 alpha\n2001:db8::10 alpha\n2001:db8::20 sixonly\n192.0.2.30 fouronly\n");
        write(etc, "networks", "testnet 10.20.0.0\n");
        write(etc, "services",
              "tcponly 7001/tcp\nudponly 7002/udp\nbothsame 7003/tcp\nbothsame 7003/udp\n"
              "split 7004/tcp\nsplit 7005/udp\n");
        write(etc, "protocols", "tcp 6 TCP\nudp 17 UDP\ntestproto 99 TESTPROTO\n");
        write(etc, "ethers", "00:11:22:33:44:55 etherbox\n");
        process_test::result probe = run({"-d", "ip"});
        if (probe.status != 0)
            why_not = "cannot replace /etc in a mount namespace: " + probe.err;
    }

    ~database_files()
    {
        std::error_code ignored;
        if (!directory.empty())
            std::filesystem::remove_all(directory, ignored);
    }

    static void write(const std::string& etc, const char* name, const char* text)
    {
        frames::write_file(etc + "/" + name, frames::text(text));
    }

    process_test::result run(const std::vector<std::string>& trawl_args) const
    {
        std::string command = "mount --bind '" + directory + "/etc' /etc && exec '" TRAWL_BINARY "'";
        for (const std::string& a : trawl_args)
            command += " '" + a + "'";
        return process_test::run(UNSHARE, {"--mount", "--propagation", "private", "sh", "-c", command});
    }
};

} // namespace

TEST(FilterLookup, StaticExecutableReadsEveryDatabase)
{
    database_files files;
    if (!files.why_not.empty())
        GTEST_SKIP() << files.why_not;
    struct row {
        const char* link_type;
        const char* by_name;
        const char* by_number;
    };
    const row rows[] = {
        {"EN10MB", "host alpha", "host 192.0.2.10 or host 2001:db8::10"},
        {"EN10MB", "ip host alpha", "ip host 192.0.2.10"},
        {"EN10MB", "ip6 host alpha", "ip6 host 2001:db8::10"},
        {"EN10MB", "src host fouronly", "src host 192.0.2.30"},
        {"RAW", "host alpha", "ip host 192.0.2.10 or ip6 host 2001:db8::10"},
        // The C library's network database fills in the zero parts, so the
        // number names one address.
        {"EN10MB", "net testnet", "net 10.20.0.0/32"},
        {"EN10MB", "port tcponly", "tcp port 7001"},
        {"EN10MB", "port udponly", "udp port 7002"},
        {"EN10MB", "port bothsame", "port 7003"},
        {"EN10MB", "port split", "tcp port 7004"},
        {"EN10MB", "portrange tcponly-udponly", "portrange 7001-7002"},
        {"EN10MB", "udp portrange bothsame-udponly", "udp portrange 7003-7002"},
        {"EN10MB", "ip proto \\testproto", "ip proto 99"},
        {"EN10MB", "ip6 protochain \\testproto", "ip6 protochain 99"},
        {"EN10MB", "ether host etherbox", "ether host 00:11:22:33:44:55"},
        {"FDDI", "fddi src etherbox", "fddi src 00:11:22:33:44:55"},
        {"IEEE802", "tr dst etherbox", "tr dst 00:11:22:33:44:55"},
        {"IEEE802_11", "wlan addr2 etherbox", "wlan addr2 00:11:22:33:44:55"},
        {"IP_OVER_FC", "link host etherbox", "link host 00:11:22:33:44:55"},
    };
    for (const row& r : rows) {
        process_test::result by_name = files.run({"-y", r.link_type, "-d", r.by_name});
        process_test::result by_number = files.run({"-y", r.link_type, "-d", r.by_number});
        EXPECT_EQ(by_name.status, 0) << r.by_name << ": " << by_name.err;
        EXPECT_NE(by_name.out, "") << r.by_name;
        EXPECT_EQ(by_name.out, by_number.out) << r.by_name;
    }
}

TEST(FilterLookup, NamesTheDatabasesDoNotKnow)
{
    database_files files;
    if (!files.why_not.empty())
        GTEST_SKIP() << files.why_not;
    struct row {
        const char* link_type;
        const char* expression;
        const char* error;
    };
    const row rows[] = {
        {"EN10MB", "host nosuchhost", "unknown host 'nosuchhost'"},
        {"EN10MB", "ip host sixonly", "unknown host 'sixonly' for specified address family"},
        {"EN10MB", "ip6 host fouronly", "unknown host 'fouronly' for specified address family"},
        {"EN10MB", "arp host alpha", "'arp' modifier applied to ip6 host"},
        {"EN10MB", "net nosuchnet", "unknown network 'nosuchnet'"},
        {"EN10MB", "port nosuchservice", "unknown port 'nosuchservice'"},
        {"EN10MB", "udp port tcponly", "port 'tcponly' is tcp"},
        {"EN10MB", "tcp port udponly", "port 'udponly' is udp"},
        {"EN10MB", "sctp port udponly", "port 'udponly' is udp"},
        {"EN10MB", "tcp portrange udponly-udponly", "port in range 'udponly-udponly' is udp"},
        {"EN10MB", "portrange 1-nosuchservice", "'nosuchservice' is not a valid port"},
        {"EN10MB", "ip proto \\nosuchproto", "unknown ip proto 'nosuchproto'"},
        {"EN10MB", "ether host nobox", "unknown ether host 'nobox'"},
        {"FDDI", "fddi host nobox", "unknown FDDI host 'nobox'"},
        {"IEEE802", "tr host nobox", "unknown token ring host 'nobox'"},
        {"IEEE802_11_RADIO", "wlan host nobox", "unknown 802.11 host 'nobox'"},
        {"IP_OVER_FC", "link host nobox", "unknown Fibre Channel host 'nobox'"},
        {"RAW", "link host etherbox",
         "only ethernet/FDDI/token ring/802.11/ATM LANE/Fibre Channel supports link-level host name"},
        // The looked-up address is released when a later check fails.
        {"EN10MB", "ether addr1 etherbox", "'addr1' and 'address1' are only supported on 802.11 with 802.11 headers"},
    };
    for (const row& r : rows) {
        process_test::result result = files.run({"-y", r.link_type, "-d", r.expression});
        EXPECT_EQ(result.status, 1) << r.expression;
        EXPECT_EQ(result.out, "") << r.expression;
        EXPECT_EQ(result.err, std::string("trawl: ") + r.error + "\n") << r.expression;
    }
}
