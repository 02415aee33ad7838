// IS-IS as routing daemons speak it: two isisd routers, each in a network
// namespace of its own and joined by a veth pair, form an adjacency and flood
// their LSPs while trawl captures on one end of the pair.
#include "tests/driver/frr_fixture.h"

namespace
{

using namespace driver_test;

constexpr const char* isisd_path = "/usr/lib/frr/isisd";

// Router n (1 or 2): system ID 1921.6800.100n, 10.0.12.n on the link and
// 10.255.0.n/32 on its loopback, all in area 49.0001.
std::string isisd_config(int n)
{
    const std::string id = std::to_string(n);
    return "hostname r" + id +
           "\n"
           "interface v" +
           id +
           "\n"
           " ip router isis T\n"
           " isis network point-to-point\n"
           " isis circuit-type level-2-only\n"
           " isis hello-interval 1\n"
           "!\n"
           "interface lo\n"
           " ip router isis T\n"
           " isis passive\n"
           "!\n"
           "router isis T\n"
           // Before anything that schedules an LSP: the first schedule keeps
           // the interval in force when it was made.
           " lsp-gen-interval 1\n"
           " net 49.0001.1921.6800.100" +
           id +
           ".00\n"
           " is-type level-2-only\n"
           "!\n";
}

struct IsisEndToEnd : frr_routers {
    std::string name_space[2] = {"trawl-isis-1-" + std::to_string(getpid()),
                                 "trawl-isis-2-" + std::to_string(getpid())};

    void SetUp() override
    {
        set_up_routers(isisd_path, {name_space[0], name_space[1]});
        if (IsSkipped() || HasFatalFailure())
            return;
        run_ip({
            {"link", "add", "v1", "netns", name_space[0], "type", "veth", "peer", "name", "v2", "netns", name_space[1]},
        });
        for (int n = 1; n <= 2; ++n) {
            const std::string& ns = name_space[n - 1];
            const std::string link = "v" + std::to_string(n);
            run_ip({
                {"-n", ns, "addr", "add", "10.0.12." + std::to_string(n) + "/24", "dev", link},
                {"-n", ns, "addr", "add", "10.255.0." + std::to_string(n) + "/32", "dev", "lo"},
                {"-n", ns, "link", "set", "lo", "up"},
                {"-n", ns, "link", "set", link, "up"},
            });
        }
        if (HasFatalFailure())
            return;
        for (int n = 1; n <= 2; ++n) {
            write_router(n, "isisd", isisd_config(n));
            if (HasFatalFailure())
                return;
        }
    }

    void start_router(int n) { frr_routers::start_router(name_space[n - 1], n, isisd_path, "isisd"); }

    // trawl on router 2's end of the pair.
    std::unique_ptr<fed_run> start_capture(const std::vector<std::string>& options)
    {
        return frr_routers::start_capture(name_space[1], "v2", options);
    }
};

TEST_F(IsisEndToEnd, AdjacencyAndFlooding)
{
    auto summary = start_capture({});
    auto verbose = start_capture({"-v"});
    for (int n = 1; n <= 2; ++n) {
        start_router(n);
        if (HasFatalFailure())
            return;
    }
    const std::string missing_lines = missing_from(*summary, {
                                                                 "IS-IS, p2p IIH, src-id 1921.6800.1001, length ",
                                                                 "IS-IS, p2p IIH, src-id 1921.6800.1002, length ",
                                                                 "IS-IS, L2 LSP, lsp-id 1921.6800.1001.00-00, seq 0x",
                                                                 "IS-IS, L2 LSP, lsp-id 1921.6800.1002.00-00, seq 0x",
                                                                 "IS-IS, L2 CSNP, src-id 1921.6800.1001.00, length ",
                                                                 "IS-IS, L2 CSNP, src-id 1921.6800.1002.00, length ",
                                                                 "IS-IS, L2 PSNP, src-id 1921.6800.100",
                                                             });
    EXPECT_EQ(missing_lines, "") << summary->out;
    const std::string indent = "\n\t      ";
    const std::string missing_details =
        missing_from(*verbose, {
                                   "\n\tp2p IIH, hlen: 20, v: 1, pdu-v: 1, sys-id-len: 6 (0), max-area: 3 (0)",
                                   "\n\t  source-id: 1921.6800.1001, holding time: ",
                                   indent + "Adjacency State: Up (0)",
                                   indent + "Neighbor System-ID: 1921.6800.1002",
                                   indent + "Area address (length: 3): 49.0001",
                                   "\n\t  lsp-id: 1921.6800.1002.00-00, seq: 0x",
                                   indent + "Hostname: r1",
                                   indent + "Hostname: r2",
                                   indent + "IS Neighbor: 1921.6800.1001.00, Metric: 10",
                                   indent + "IPv4 prefix:      10.255.0.1/32, Distribution: up, Metric: 10",
                                   indent + "IPv4 prefix:      10.255.0.2/32, Distribution: up, Metric: 10",
                                   indent + "IPv4 prefix:       10.0.12.0/24, Distribution: up, Metric: 10",
                                   "\n\tL2 CSNP, hlen: 33",
                                   "\n\tL2 PSNP, hlen: 17",
                               });
    EXPECT_EQ(missing_details, "") << verbose->out.substr(0, 20000);
    // Every LSP the daemons sent carries a checksum that verifies.
    EXPECT_EQ(verbose->out.find("(incorrect should be"), std::string::npos);
    EXPECT_NE(verbose->out.find(" (correct), PDU length: "), std::string::npos);
}

} // namespace
