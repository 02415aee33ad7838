// IS-IS as routing daemons speak it: two isisd routers, each in a network
// namespace of its own and joined by a veth pair, form an adjacency and flood
// their LSPs while trawl captures on one end of the pair.
#include "tests/driver/live_fixture.h"

#include <pwd.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>

namespace {

using namespace driver_test;

constexpr const char* zebra_path = "/usr/lib/frr/zebra";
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

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

struct IsisEndToEnd : live_namespaces {
    std::string name_space[2] = {"trawl-isis-1-" + std::to_string(getpid()), "trawl-isis-2-" + std::to_string(getpid())};
    std::string directory;
    std::vector<std::unique_ptr<server_process>> daemons;

    void SetUp() override
    {
        live_namespaces::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (access(zebra_path, X_OK) != 0 || access(isisd_path, X_OK) != 0)
            GTEST_SKIP() << "frr's zebra and isisd are not installed";
        // The daemons run as the user the package made, not as root.
        const passwd* frr = getpwnam("frr");
        ASSERT_NE(frr, nullptr) << "frr is installed without its frr user";
        for (const std::string& ns : name_space) {
            add_namespace(ns);
            if (HasFatalFailure())
                return;
        }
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
        directory = process_test::temporary_directory();
        for (int n = 1; n <= 2; ++n) {
            const std::string dir = router_directory(n);
            ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
            write_text(dir + "/zebra.conf", "hostname r" + std::to_string(n) + "\n");
            write_text(dir + "/isisd.conf", isisd_config(n));
            ASSERT_EQ(chown(dir.c_str(), frr->pw_uid, frr->pw_gid), 0);
        }
        ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
    }

    void TearDown() override
    {
        // The daemons end before their namespaces go.
        daemons.clear();
        live_namespaces::TearDown();
        if (!directory.empty())
            process_test::run("/bin/rm", {"-rf", directory});
    }

    std::string router_directory(int n) const
    {
        return directory + "/r" + std::to_string(n);
    }

    void start_daemon(int n, const char* program, const std::string& name)
    {
        const std::string dir = router_directory(n);
        daemons.push_back(std::make_unique<server_process>(
            ip,
            in_namespace(name_space[n - 1], {program, "-f", dir + "/" + name + ".conf", "-i", dir + "/" + name + ".pid",
                                             "-z", dir + "/zserv.api", "--vty_socket", dir, "-P", "0", "--log",
                                             "file:" + dir + "/" + name + ".log"}),
            dir + "/" + name + ".out"));
    }

    // zebra first: isisd learns the interfaces and addresses from it.
    void start_router(int n)
    {
        start_daemon(n, zebra_path, "zebra");
        const std::string api = router_directory(n) + "/zserv.api";
        struct stat st {};
        for (int i = 0; i < 50 && stat(api.c_str(), &st) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(stat(api.c_str(), &st), 0) << "zebra of router " << n << " did not open its socket";
        start_daemon(n, isisd_path, "isisd");
    }

    // trawl on router 2's end of the pair.
    std::unique_ptr<fed_run> start_capture(const std::vector<std::string>& options)
    {
        std::vector<std::string> trawl = {TRAWL_BINARY, "-l", "-n", "-t", "-i", "v2"};
        trawl.insert(trawl.end(), options.begin(), options.end());
        auto run = std::make_unique<fed_run>(ip, in_namespace(name_space[1], trawl), false);
        EXPECT_TRUE(run->read_error_until("listening on v2")) << run->err;
        return run;
    }
};

// Waits, at most 30 seconds, until every text has been printed; names the
// ones that never were.
std::string missing_from(fed_run& run, const std::vector<std::string>& wanted)
{
    auto all_there = [&] {
        for (const std::string& w : wanted)
            if (run.out.find(w) == std::string::npos)
                return false;
        return true;
    };
    for (int i = 0; i < 3 && !run.wait_for(all_there); ++i) {
    }
    std::string missing;
    for (const std::string& w : wanted)
        if (run.out.find(w) == std::string::npos)
            missing += "[" + w + "] ";
    return missing;
}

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
    const std::string missing_details = missing_from(
        *verbose, {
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
