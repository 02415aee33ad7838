// Babel, VRRP and BFD as their daemons speak them: two network namespaces
// joined by a veth pair, the daemons in one or both, and trawl capturing on
// the second namespace's end. What it prints is checked against the
// daemons' configuration.
#include "tests/driver/daemon_fixture.h"

#include <pwd.h>
#include <sys/stat.h>

#include <memory>
#include <regex>

namespace
{

using namespace driver_test;

// Reads the capture until every pattern matches (thirty seconds at most: a
// loaded machine slows the daemons' timers), then names each one that never
// did. Patterns stand in for what varies from run to run: sequence numbers,
// discriminators, ports.
void expect_patterns(fed_run& run, const std::vector<std::string>& patterns)
{
    std::vector<std::regex> compiled;
    for (const std::string& pattern : patterns)
        compiled.emplace_back(pattern);
    auto all_matched = [&] {
        for (const std::regex& r : compiled)
            if (!std::regex_search(run.out, r))
                return false;
        return true;
    };
    for (int round = 0; round < 3 && !all_matched(); ++round)
        run.wait_for(all_matched);
    for (size_t i = 0; i < compiled.size(); ++i)
        EXPECT_TRUE(std::regex_search(run.out, compiled[i])) << "missing:\n" << patterns[i] << "\nin:\n" << run.out;
}

struct RedundancyEndToEnd : namespace_pair {
    RedundancyEndToEnd() : namespace_pair("trawl-fhrp") {}

    void SetUp() override
    {
        namespace_pair::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        make_pair(fixed_addresses());
    }

    std::string write_config(const std::string& name, const std::string& text)
    {
        const std::string path = directory + "/" + name;
        frames::write_file(path, frames::text(text));
        return path;
    }
};

// Hellos every second; updates every 2 s from the first router and every
// 3 s from the second. Each announces one IPv4 and one IPv6 host route of
// its own from the loopback.
struct babel_router {
    std::string name_space;
    std::string interface;
    std::string id;
    std::string ipv4_route;
    std::string ipv6_route;
    std::string update_interval;
};

TEST_F(RedundancyEndToEnd, BabelRoutersMeetAndAnnounce)
{
    REQUIRE_PROGRAM(babeld, "/usr/sbin/babeld", "/usr/bin/babeld");
    const babel_router routers[] = {
        {first_ns, "vA", "02:00:00:00:00:00:00:01", "198.51.100.1/32", "2001:db8:99::1/128", "2"},
        {second_ns, "vB", "02:00:00:00:00:00:00:02", "203.0.113.1/32", "2001:db8:98::1/128", "3"},
    };
    for (const babel_router& r : routers) {
        run_ip({{"-n", r.name_space, "link", "set", "lo", "up"},
                {"-n", r.name_space, "addr", "add", r.ipv4_route, "dev", "lo"},
                {"-n", r.name_space, "addr", "add", r.ipv6_route, "dev", "lo"}});
        ASSERT_FALSE(HasFatalFailure());
    }

    auto verbose = start_capture({"-v", "-K", "udp port 6696"});
    auto summary = start_capture({"-K", "udp port 6696"});
    for (const babel_router& r : routers) {
        const std::string files = directory + "/babel-" + r.interface;
        start_daemon(r.name_space,
                     {babeld, "-I", files + ".pid", "-S", files + ".state", "-C", "router-id " + r.id, "-C",
                      "redistribute local ip " + r.ipv4_route + " allow", "-C",
                      "redistribute local ip " + r.ipv6_route + " allow", "-C", "redistribute local deny", "-C",
                      "interface " + r.interface + " hello-interval 1 update-interval " + r.update_interval},
                     "babel-" + r.interface);
    }

    expect_patterns(
        *verbose,
        {
            R"(fe80::1\.6696 > ff02::1:6\.6696: babel 2 \(\d+\)\n\tHello seqno \d+ interval 1\.00s)",
            R"(fe80::2\.6696 > ff02::1:6\.6696: babel 2 \(\d+\)\n\tHello seqno \d+ interval 1\.00s)",
            R"(\n\tIHU fe80::2 rxcost 96 interval 3\.00s)",
            R"(\n\tIHU fe80::1 rxcost 96 interval 3\.00s)",
            R"(\n\tRouter Id 02:00:00:00:00:00:00:01\n)",
            R"(\n\tRouter Id 02:00:00:00:00:00:00:02\n)",
            // The next hop stays in force for the packet's later updates, so
            // other entries may come between it and the router's own route.
            R"(\n\tNext Hop 192\.0\.2\.1\n(\t(?!Next Hop)[^\n]*\n)*\tUpdate 198\.51\.100\.1/32 metric 0 seqno \d+ interval 2\.00s)",
            R"(\n\tNext Hop 192\.0\.2\.2\n(\t(?!Next Hop)[^\n]*\n)*\tUpdate 203\.0\.113\.1/32 metric 0 seqno \d+ interval 3\.00s)",
            R"(\n\tUpdate(/prefix)? 2001:db8:99::1/128 metric 0 seqno \d+ interval 2\.00s)",
            R"(\n\tUpdate(/prefix)? 2001:db8:98::1/128 metric 0 seqno \d+ interval 3\.00s)",
            // Each learns the other's routes and passes them back at the link's cost.
            R"(\n\tUpdate 203\.0\.113\.1/32 metric 96 seqno \d+ interval)",
        });
    expect_patterns(*summary, {
                                  R"(fe80::1\.6696 > ff02::1:6\.6696: babel 2 \(\d+\) hello)",
                                  R"( router-id( update(/prefix)?| nh update)+)",
                              });
    EXPECT_EQ(verbose->out.find("(invalid)"), std::string::npos) << verbose->out;
}

// Advertisements of three instances on the first namespace's end: VRRPv2
// with a password and two addresses, VRRPv3 over IPv6, VRRPv3 over IPv4.
std::string keepalived_config()
{
    return "global_defs {\n router_id trawl-vrrp\n}\n"
           "vrrp_instance v2 {\n state BACKUP\n interface vA\n virtual_router_id 51\n priority 150\n"
           " advert_int 1\n authentication {\n  auth_type PASS\n  auth_pass secret\n }\n"
           " virtual_ipaddress {\n  192.0.2.100/24\n  192.0.2.101/24\n }\n}\n"
           "vrrp_instance v3_ipv6 {\n state BACKUP\n interface vA\n virtual_router_id 52\n priority 120\n"
           " version 3\n advert_int 0.5\n virtual_ipaddress {\n  2001:db8:1::100/64\n }\n}\n"
           "vrrp_instance v3_ipv4 {\n state BACKUP\n interface vA\n virtual_router_id 53\n priority 100\n"
           " version 3\n advert_int 0.25\n virtual_ipaddress {\n  192.0.2.200/24\n }\n}\n";
}

TEST_F(RedundancyEndToEnd, VrrpAdvertisementsFromKeepalived)
{
    REQUIRE_PROGRAM(keepalived, "/usr/sbin/keepalived", "/usr/bin/keepalived", "/sbin/keepalived");
    const std::string config = write_config("keepalived.conf", keepalived_config());
    auto verbose = start_capture({"-v", "ip proto 112 or ip6 proto 112"});
    auto summary = start_capture({"ip proto 112 or ip6 proto 112"});
    start_daemon(first_ns,
                 {keepalived, "-n", "-l", "-D", "-P", "-f", config, "-p", directory + "/keepalived.pid", "-r",
                  directory + "/vrrp.pid"},
                 "keepalived");

    expect_patterns(
        *verbose,
        {
            R"(192\.0\.2\.1 > 224\.0\.0\.18: VRRPv2, Advertisement, vrid 51, prio 150, authtype simple, intvl 1s, )"
            R"(length 24, addrs\(2\): 192\.0\.2\.100,192\.0\.2\.101 auth "secret"\n)",
            R"(fe80::1 > ff02::12: VRRPv3, Advertisement, vrid 52, prio 120, intvl 50cs, length 24, )"
            R"(addrs: 2001:db8:1::100\n)",
            R"(192\.0\.2\.1 > 224\.0\.0\.18: VRRPv3, Advertisement, vrid 53, prio 100, intvl 25cs, length 12, )"
            R"(addrs: 192\.0\.2\.200\n)",
        });
    expect_patterns(
        *summary,
        {
            R"(IP 192\.0\.2\.1 > 224\.0\.0\.18: VRRPv2, Advertisement, vrid 51, prio 150, authtype simple, intvl 1s, )"
            R"(length 24\n)",
            R"(IP6 fe80::1 > ff02::12: VRRPv3, Advertisement, vrid 52, prio 120, intvl 50cs, length 24\n)",
        });
    // The senders' checksums, over the message or with the pseudo-header,
    // are verified.
    EXPECT_EQ(verbose->out.find("bad vrrp cksum"), std::string::npos) << verbose->out;
}

// A single-hop and a multihop session between the two namespaces, with other
// multipliers and intervals on each side.
struct bfd_side {
    std::string name_space;
    std::string local;
    std::string peer;
    std::string multiplier;
    std::string receive;
    std::string transmit;
};

std::string bfdd_config(const bfd_side& s)
{
    const std::string timers = "  detect-multiplier " + s.multiplier + "\n  receive-interval " + s.receive +
                               "\n  transmit-interval " + s.transmit + "\n !\n";
    return "bfd\n peer " + s.peer + " local-address " + s.local + "\n" + timers + " peer " + s.peer +
           " multihop local-address " + s.local + "\n" + timers + "!\n";
}

std::string bfd_control_pattern(const std::string& from, const std::string& to, const std::string& port,
                                const std::string& port_name, const std::string& multiplier,
                                const std::string& detection, const std::string& transmit, const std::string& receive)
{
    return from + R"(\.\d+ > )" + to + R"(\.)" + port + R"(: BFDv1, length: 24\n\t)" + port_name +
           R"(, State Up, Flags: \[none\], Diagnostic: No Diagnostic \(0x00\))"
           R"(\n\tDetection Timer Multiplier: )" +
           multiplier + " \\(" + detection +
           R"( ms Detection time\), BFD Length: 24\n\tMy Discriminator: 0x[0-9a-f]{8}, Your Discriminator: )"
           R"(0x[0-9a-f]{8}\n\t  Desired min Tx Interval: +)" +
           transmit + R"( ms\n\t  Required min Rx Interval: +)" + receive +
           R"( ms\n\t  Required min Echo Interval: +\d+ ms)";
}

TEST_F(RedundancyEndToEnd, BfdSessionsFromFrr)
{
    REQUIRE_PROGRAM(bfdd, "/usr/lib/frr/bfdd", "/usr/sbin/bfdd");
    const passwd* frr = getpwnam("frr");
    if (frr == nullptr)
        GTEST_SKIP() << "the frr user (package frr) does not exist";
    const bfd_side sides[] = {
        {first_ns, "192.0.2.1", "192.0.2.2", "3", "300", "300"},
        {second_ns, "192.0.2.2", "192.0.2.1", "5", "200", "250"},
    };
    auto verbose = start_capture({"-v", "-K", "udp port 3784 or udp port 4784"});
    auto summary = start_capture({"-K", "udp port 3784 or udp port 4784"});
    int n = 0;
    for (const bfd_side& s : sides) {
        // bfdd runs as frr and keeps its sockets in a directory of its own.
        const std::string name = "bfdd" + std::to_string(++n);
        const std::string dir = directory + "/" + name;
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_EQ(chown(dir.c_str(), frr->pw_uid, frr->pw_gid), 0);
        const std::string config = write_config(name + ".conf", bfdd_config(s));
        start_daemon(s.name_space,
                     {bfdd, "-f", config, "-i", dir + "/bfdd.pid", "--vty_socket", dir, "-z", dir + "/zserv.api",
                      "--bfdctl", dir + "/bfdd.sock", "-P", "0", "--log", "stdout"},
                     name);
    }

    expect_patterns(
        *verbose,
        {
            bfd_control_pattern(R"(192\.0\.2\.1)", R"(192\.0\.2\.2)", "3784", "Control", "3", "900", "300", "300"),
            bfd_control_pattern(R"(192\.0\.2\.2)", R"(192\.0\.2\.1)", "3784", "Control", "5", "1250", "250", "200"),
            bfd_control_pattern(R"(192\.0\.2\.1)", R"(192\.0\.2\.2)", "4784", "Multihop", "3", "900", "300", "300"),
            bfd_control_pattern(R"(192\.0\.2\.2)", R"(192\.0\.2\.1)", "4784", "Multihop", "5", "1250", "250", "200"),
        });
    expect_patterns(
        *summary,
        {
            R"(IP 192\.0\.2\.1\.\d+ > 192\.0\.2\.2\.3784: BFDv1, Control, State Up, Flags: \[none\], length: 24\n)",
            R"(IP 192\.0\.2\.2\.\d+ > 192\.0\.2\.1\.4784: BFDv1, Multihop, State Up, Flags: \[none\], length: 24\n)",
        });
}

} // namespace
