// A DHCPv6 exchange as real tools speak it: dnsmasq in the server namespace,
// the ISC client in the client namespace, and trawl on the server's end.
#include "tests/driver/daemon_fixture.h"

namespace
{

using namespace driver_test;

constexpr const char* server_mac = "02:00:00:00:00:0b";

struct Dhcp6EndToEnd : daemon_pair {
    // Link-local addresses made from fixed MACs, usable at once, and packets
    // without flow labels: what the output shows does not change between runs.
    void pin_link_addresses(const char* sysctl)
    {
        for (const auto& [ns, link] : {std::pair{client_ns, "vA"}, std::pair{server_ns, "vB"}}) {
            const std::string conf = std::string("net.ipv6.conf.") + link;
            run_ip({{"netns", "exec", ns, sysctl, "-qw", conf + ".accept_dad=0", "net.ipv6.auto_flowlabels=0"},
                    {"-n", ns, "link", "set", link, "down"}});
            if (HasFatalFailure())
                return;
        }
        run_ip({{"-n", server_ns, "link", "set", "vB", "address", server_mac},
                {"-n", client_ns, "link", "set", "vA", "up"},
                {"-n", server_ns, "link", "set", "vB", "up"},
                {"-n", server_ns, "addr", "add", "2001:db8::2/64", "dev", "vB", "nodad"}});
    }
};

TEST_F(Dhcp6EndToEnd, SolicitAdvertiseRequestReply)
{
    REQUIRE_PROGRAM(dnsmasq, "/usr/sbin/dnsmasq");
    REQUIRE_PROGRAM(dhclient, "/sbin/dhclient", "/usr/sbin/dhclient");
    REQUIRE_PROGRAM(sysctl, "/sbin/sysctl", "/usr/sbin/sysctl");
    pin_link_addresses(sysctl);
    if (HasFatalFailure())
        return;

    // The server's DUID and the client's address are given; so are the
    // options it hands out.
    auto server = start_server(
        {timeout, "60", dnsmasq, "-k", "--conf-file=/dev/null", "--port=0", "--bind-interfaces", "--interface=vB",
         "--dhcp-range=2001:db8::100,2001:db8::1ff,64,1h",
         "--dhcp-host=id:00:03:00:01:02:00:00:00:00:0a,[2001:db8::155]", "--dhcp-duid=9,0a:0b:0c",
         "--dhcp-option=option6:dns-server,[2001:db8::53]", "--dhcp-option=option6:domain-search,example.test",
         "--dhcp-option=option6:sntp-server,[2001:db8::7b]", "--dhcp-leasefile=" + directory + "/leases",
         "--pid-file=" + directory + "/dhcp6.pid", "--user=root", "--group=root"},
        "dnsmasq");
    ASSERT_TRUE(wait_listening(":547", false));

    auto plain = start_capture({"-c", "4", "udp port 546 or udp port 547"});
    auto detailed = start_capture({"-v", "-K", "-c", "4", "udp port 546 or udp port 547"});
    // The client's DUID is made from its MAC (type 3, not the time-based
    // default) and the options it asks for are named. The IA_NA times (T1
    // 3600, T2 5400) and the lifetimes it asks for (7200, 7500) are the
    // client's own fixed values. The script that would apply the lease does
    // nothing; the client is stopped when the test ends.
    std::string conf = directory + "/dhclient.conf";
    frames::write_file(conf, frames::text("request dhcp6.name-servers, dhcp6.domain-search, dhcp6.sntp-servers;\n"));
    server_process dhcp_client(ip,
                               in_namespace(client_ns, {timeout, "30", dhclient, "-6", "-d", "-D", "LL", "-cf", conf,
                                                        "-lf", directory + "/dhclient.leases", "-pf",
                                                        directory + "/dhclient.pid", "-sf", "/bin/true", "vA"}),
                               directory + "/dhclient.log");

    const std::vector<replacement> xids = {{R"(xid=[0-9a-f]+)", "xid=X"}};
    const std::string to_server = "fe80::ff:fe00:a.546 > ff02::1:2.547: ";
    const std::string to_client = "fe80::ff:fe00:b.547 > fe80::ff:fe00:a.546: ";
    EXPECT_EQ(finish(*plain), "IP6 " + to_server +
                                  "dhcp6 solicit\n"
                                  "IP6 " +
                                  to_client +
                                  "dhcp6 advertise\n"
                                  "IP6 " +
                                  to_server +
                                  "dhcp6 request\n"
                                  "IP6 " +
                                  to_client + "dhcp6 reply\n");

    const std::string client_id = "(client-ID hwaddr type 1 02000000000a)";
    const std::string server_id = "(server-ID enterprise 9 0a0b0c)";
    const std::string asked = "(option-request DNS-server DNS-search-list SNTP-servers) (elapsed-time 0)";
    const std::string lease = "(IA_NA IAID:10 T1:1800 T2:3150 (IA_ADDR 2001:db8::155 pltime:3600 vltime:3600))"
                              " (status-code Success)";
    const std::string handed_out = "(SNTP-servers 2001:db8::7b) (DNS-search-list example.test.)"
                                   " (DNS-server 2001:db8::53)";
    EXPECT_EQ(normalize(finish(*detailed), xids),
              "IP6 (hlim 1, next-header UDP (17) payload length: 58) " + to_server + "dhcp6 solicit (xid=X " +
                  client_id + " " + asked +
                  " (IA_NA IAID:10 T1:3600 T2:5400))\n"
                  "IP6 (class 0xc0, hlim 64, next-header UDP (17) payload length: 159) " +
                  to_client + "dhcp6 advertise (xid=X " + client_id + " " + server_id + " " + lease +
                  " (preference 0) " + handed_out +
                  ")\n"
                  "IP6 (hlim 1, next-header UDP (17) payload length: 99) " +
                  to_server + "dhcp6 request (xid=X " + client_id + " " + server_id + " " + asked +
                  " (IA_NA IAID:10 T1:3600 T2:5400 (IA_ADDR 2001:db8::155 pltime:7200 vltime:7500)))\n"
                  "IP6 (class 0xc0, hlim 64, next-header UDP (17) payload length: 154) " +
                  to_client + "dhcp6 reply (xid=X " + client_id + " " + server_id + " " + lease + " " + handed_out +
                  ")\n");
}

} // namespace
