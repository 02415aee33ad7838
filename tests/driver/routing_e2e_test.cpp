// Interior gateway protocols as real routers speak them: two BIRD routers,
// each in a network namespace of its own, joined by a veth pair, and trawl
// capturing on the second router's end while they meet.
#include "tests/driver/live_fixture.h"

#include <memory>

namespace
{

using namespace driver_test;

struct router_fields {
    std::string id;
    std::string interface;
    std::string ipv4_route; // announced into OSPFv2 and RIP
    std::string ipv6_route; // announced into OSPFv3 and RIPng
    std::string log;
};

// Point-to-point OSPF in area 0.0.0.1 and RIP with short timers, so that the
// routers meet and exchange their databases within a second or two.
std::string router_config(const router_fields& f)
{
    const std::string interface = "interface \"" + f.interface + "\"";
    const std::string ospf_interface = interface + " { type ptp; hello 1; dead 4; };";
    return "router id " + f.id + ";\n" + "log \"" + f.log +
           "\" all;\n"
           "protocol device { scan time 1; }\n"
           "protocol static s4 { ipv4; route " +
           f.ipv4_route +
           " blackhole; }\n"
           "protocol static s6 { ipv6; route " +
           f.ipv6_route +
           " blackhole; }\n"
           "protocol ospf v2 { ipv4 { import none; export where proto = \"s4\"; };"
           " area 0.0.0.1 { " +
           ospf_interface +
           " }; }\n"
           "protocol ospf v3 { ipv6 { import none; export where proto = \"s6\"; };"
           " area 0.0.0.1 { " +
           ospf_interface +
           " }; }\n"
           "protocol rip { ipv4 { import none; export where proto = \"s4\"; }; " +
           interface +
           " { update time 1; }; }\n"
           "protocol rip ng { ipv6 { import none; export where proto = \"s6\"; }; " +
           interface + " { update time 1; }; }\n";
}

// Router 1.1.1.1 on vA and router 2.2.2.2 on vB, each announcing its own
// routes; trawl listens on vB.
struct RoutingEndToEnd : namespace_pair {
    const char* bird = nullptr;
    std::vector<std::unique_ptr<fed_run>> routers;

    RoutingEndToEnd() : namespace_pair("trawl-igp") {}

    void SetUp() override
    {
        namespace_pair::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        bird = find_program({"/usr/sbin/bird", "/usr/bin/bird", "/sbin/bird"});
        if (bird == nullptr)
            GTEST_SKIP() << process_test::not_installed("bird");
        make_pair(fixed_addresses());
    }

    void TearDown() override
    {
        // Each router is stopped by its own process id.
        routers.clear();
        namespace_pair::TearDown();
    }

    void start_router(const std::string& name_space, const router_fields& fields, const std::string& name)
    {
        router_fields f = fields;
        f.log = directory + "/" + name + ".log";
        const std::string config = directory + "/" + name + ".conf";
        frames::write_file(config, frames::text(router_config(f)));
        routers.push_back(std::make_unique<fed_run>(
            ip, in_namespace(name_space, {bird, "-f", "-c", config, "-s", directory + "/" + name + ".ctl"}), false));
    }

    void start_routers()
    {
        start_router(first_ns, {"1.1.1.1", "vA", "198.51.100.0/24", "2001:db8:99::/48"}, "first");
        start_router(second_ns, {"2.2.2.2", "vB", "203.0.113.0/24", "2001:db8:98::/48"}, "second");
    }

    // Reads the capture until every text has been printed (thirty seconds at
    // most: a loaded machine slows the routers' timers), then names each one
    // missing.
    static void expect_texts(fed_run& run, const std::vector<std::string>& texts)
    {
        auto all_printed = [&] {
            for (const std::string& text : texts)
                if (run.out.find(text) == std::string::npos)
                    return false;
            return true;
        };
        for (int round = 0; round < 3 && !all_printed(); ++round)
            run.wait_for(all_printed);
        for (const std::string& text : texts)
            EXPECT_NE(run.out.find(text), std::string::npos) << "missing:\n" << text << "\nin:\n" << run.out;
    }
};

TEST_F(RoutingEndToEnd, Ospf2HelloDatabaseUpdatesAndAcks)
{
    auto run = start_capture({"-v", "ip proto ospf"});
    start_routers();
    expect_texts(
        *run,
        {
            "192.0.2.1 > 224.0.0.5: OSPFv2, Hello, length 48"
            "\n\tRouter-ID 1.1.1.1, Area 0.0.0.1, Authentication Type: none (0)\n\tOptions [External]"
            "\n\t  Hello Timer 1s, Dead Timer 4s, Mask 255.255.255.0, Priority 1\n\t  Neighbor List:\n\t    2.2.2.2\n",
            "192.0.2.2 > 224.0.0.5: OSPFv2, Database Description, length 32"
            "\n\tRouter-ID 2.2.2.2, Area 0.0.0.1, Authentication Type: none (0)",
            "DD Flags [Init, More, Master], MTU: 1500",
            "OSPFv2, LS-Request, length 48\n\tRouter-ID 1.1.1.1, Area 0.0.0.1, Authentication Type: none (0)"
            "\n\t  Advertising Router: 2.2.2.2, External LSA (5), LSA-ID: 203.0.113.",
            "\n\tRouter-ID 1.1.1.1, Area 0.0.0.1, Authentication Type: none (0), 2 LSAs\n\t  LSA #1"
            "\n\t  Advertising Router 1.1.1.1",
            "External LSA (5), LSA-ID: 198.51.100.",
            "\n\t    Mask 255.255.255.0\n\t\ttopology default (0), type 2, metric 10000",
            "\n\t    Router LSA (1), LSA-ID: 2.2.2.2",
            "\n\t      Stub Network: 192.0.2.0, Mask: 255.255.255.0\n\t\ttopology default (0), metric 10",
            "\n\t      Neighbor Router-ID: 2.2.2.2, Interface Address: 192.0.2.1\n\t\ttopology default (0), metric 10",
            "OSPFv2, LS-Ack, length 64\n\tRouter-ID 2.2.2.2, Area 0.0.0.1, Authentication Type: none (0)"
            "\n\t  Advertising Router 1.1.1.1",
        });
}

TEST_F(RoutingEndToEnd, Ospf3HelloDatabaseUpdatesAndAcks)
{
    auto run = start_capture({"-vv", "ip6 proto ospf"});
    start_routers();
    expect_texts(
        *run,
        {
            "fe80::1 > ff02::5: OSPFv3, Hello, length 40\n\tRouter-ID 1.1.1.1, Area 0.0.0.1"
            "\n\tOptions [V6, External, Router",
            "\n\t  Hello Timer 1s, Dead Timer 4s, Interface-ID ",
            ", Priority 1\n\t  Neighbor List:\n\t    2.2.2.2\n",
            "fe80::2 > ff02::5: OSPFv3, Database Description, length 28\n\tRouter-ID 2.2.2.2, Area 0.0.0.1",
            "DD Flags [Init, More, Master], MTU 1500",
            "OSPFv3, LS-Request, length 64\n\tRouter-ID 1.1.1.1, Area 0.0.0.1\n\t  Advertising Router 2.2.2.2"
            "\n\t    External LSA (5), Domain Wide Scope, LSA-ID 0.0.0.1",
            "fe80::1 > ff02::5: OSPFv3, LS-Update",
            // The age is left out: a loaded machine can send the update a second later.
            "\n\t  Advertising Router 1.1.1.1, seq 0x80000001, age ",
            "s, length 16\n\t    External LSA (5), Domain Wide Scope, LSA-ID 0.0.0.1\n\t     Flags [none] metric 10000"
            "\n\t\t2001:db8:99::/48, metric 0",
            "\n\t    Intra-Area Prefix LSA (9), Area Local Scope, LSA-ID 0.0.0.0"
            "\n\t    Router LSA (1), Area Local Scope, LSA-ID 0.0.0.0\n\t      Prefixes 1:\n\t\t2001:db8:1::/64, "
            "metric 10",
            "\n\t    Link LSA (8), Link Local Scope, LSA-ID ",
            "\n\t      Priority 1, Link-local address fe80::2, Prefixes 1:\n\t\t2001:db8:1::/64, metric 0",
            "OSPFv3, LS-Ack, length 96\n\tRouter-ID 2.2.2.2, Area 0.0.0.1\n\t  Advertising Router 1.1.1.1",
        });
}

TEST_F(RoutingEndToEnd, RipAndRipngResponses)
{
    auto run = start_capture({"-v", "-K", "udp port 520 or udp port 521"});
    start_routers();
    expect_texts(*run, {
                           "192.0.2.1.520 > 224.0.0.9.520: \n\tRIPv2, Request, length: 24, routes: 1 or less"
                           "\n\t  AFI 0,         0.0.0.0/0 , tag 0x0000, metric: 16, next-hop: self\n",
                           "192.0.2.1.520 > 224.0.0.9.520: \n\tRIPv2, Response, length: 24, routes: 1 or less"
                           "\n\t  AFI IPv4,    198.51.100.0/24, tag 0x0000, metric: 1, next-hop: self\n",
                           "192.0.2.2.520 > 224.0.0.9.520: \n\tRIPv2, Response, length: 24, routes: 1 or less"
                           "\n\t  AFI IPv4,     203.0.113.0/24, tag 0x0000, metric: 1, next-hop: self\n",
                           "fe80::1.521 > ff02::9.521:  ripng-req dump\n",
                           "fe80::1.521 > ff02::9.521:  ripng-resp 1: 2001:db8:99::/48 (1)\n",
                           "fe80::2.521 > ff02::9.521:  ripng-resp 1: 2001:db8:98::/48 (1)\n",
                       });
}

} // namespace
