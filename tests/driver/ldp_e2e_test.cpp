// LDP as label switching routers speak it: two ldpd routers, each in a
// network namespace of its own and joined by a veth pair, discover each
// other, open a session and exchange addresses and label mappings while
// trawl captures on one end of the pair. The labels printed are the ones
// the daemons hold.
#include "tests/driver/live_fixture.h"

#include <pwd.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

namespace
{

using namespace driver_test;

constexpr const char* zebra_path = "/usr/lib/frr/zebra";
constexpr const char* ldpd_path = "/usr/lib/frr/ldpd";

// Router n (1 or 2): LSR id 10.255.0.n on its loopback, 10.0.12.n on the
// link, which is also its transport address so that the session needs no
// routing.
std::string ldpd_config(int n)
{
    const std::string id = std::to_string(n);
    const std::string link = n == 1 ? "vA" : "vB";
    return "hostname r" + id + "\nmpls ldp\n router-id 10.255.0." + id +
           "\n address-family ipv4\n  discovery transport-address 10.0.12." + id + "\n  interface " + link +
           "\n  exit\n exit-address-family\n exit\n!\n";
}

// {LSR id, prefix, label}: a label that one router maps to a prefix.
using mapping = std::tuple<std::string, std::string, std::string>;

struct LdpEndToEnd : namespace_pair {
    const char* timeout = nullptr;
    const char* vtysh = nullptr;

    LdpEndToEnd() : namespace_pair("trawl-ldp") {}

    void SetUp() override
    {
        namespace_pair::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* path : {zebra_path, ldpd_path})
            if (access(path, X_OK) != 0)
                GTEST_SKIP() << process_test::not_installed(path);
        vtysh = find_program({"/usr/bin/vtysh", "/bin/vtysh"});
        if (vtysh == nullptr)
            GTEST_SKIP() << process_test::not_installed("vtysh");
        timeout = find_program({"/usr/bin/timeout", "/bin/timeout"});
        if (timeout == nullptr)
            GTEST_SKIP() << process_test::not_installed("timeout");
        // The daemons run as the user the package made, not as root.
        const passwd* frr = getpwnam("frr");
        ASSERT_NE(frr, nullptr) << "frr is installed without its frr user";
        // Each router reaches the other's loopback over the link, so each
        // maps a label of its own to the other's LSR id.
        make_pair({
            {"-n", first_ns, "addr", "add", "10.0.12.1/24", "dev", "vA"},
            {"-n", second_ns, "addr", "add", "10.0.12.2/24", "dev", "vB"},
            {"-n", first_ns, "addr", "add", "10.255.0.1/32", "dev", "lo"},
            {"-n", second_ns, "addr", "add", "10.255.0.2/32", "dev", "lo"},
            {"-n", first_ns, "link", "set", "lo", "up"},
            {"-n", second_ns, "link", "set", "lo", "up"},
        });
        if (HasFatalFailure())
            return;
        run_ip({
            {"-n", first_ns, "route", "add", "10.255.0.2/32", "via", "10.0.12.2"},
            {"-n", second_ns, "route", "add", "10.255.0.1/32", "via", "10.0.12.1"},
        });
        if (HasFatalFailure())
            return;
        for (int n = 1; n <= 2; ++n) {
            const std::string dir = router_directory(n);
            ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
            frames::write_file(dir + "/zebra.conf", frames::text("hostname r" + std::to_string(n) + "\n"));
            frames::write_file(dir + "/ldpd.conf", frames::text(ldpd_config(n)));
            ASSERT_EQ(chown(dir.c_str(), frr->pw_uid, frr->pw_gid), 0);
        }
    }

    std::string router_directory(int n) const { return directory + "/r" + std::to_string(n); }

    const std::string& router_namespace(int n) const { return n == 1 ? first_ns : second_ns; }

    void start_daemon(int n, const char* program, const std::string& name, const std::vector<std::string>& more)
    {
        const std::string dir = router_directory(n);
        std::vector<std::string> command = {program,
                                            "-f",
                                            dir + "/" + name + ".conf",
                                            "-i",
                                            dir + "/" + name + ".pid",
                                            "-z",
                                            dir + "/zserv.api",
                                            "--vty_socket",
                                            dir,
                                            "-P",
                                            "0",
                                            "--log",
                                            "file:" + dir + "/" + name + ".log"};
        command.insert(command.end(), more.begin(), more.end());
        daemons.push_back(std::make_unique<server_process>(ip, in_namespace(router_namespace(n), command),
                                                           dir + "/" + name + ".out"));
    }

    // zebra first: ldpd learns the interfaces, addresses and routes from it.
    // Each ldpd keeps its control socket in its own directory, so the two
    // never share one.
    void start_router(int n)
    {
        start_daemon(n, zebra_path, "zebra", {});
        const std::string api = router_directory(n) + "/zserv.api";
        struct stat st {
        };
        for (int i = 0; i < 50 && stat(api.c_str(), &st) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(stat(api.c_str(), &st), 0) << "zebra of router " << n << " did not open its socket";
        start_daemon(n, ldpd_path, "ldpd", {"--ctl_socket", router_directory(n)});
    }

    // The labels router n holds for its own prefixes, as its ldpd reports
    // them; the implicit null label is 3 on the wire.
    std::set<mapping> local_bindings(int n)
    {
        const process_test::result r = process_test::run(
            timeout, {"10", vtysh, "--vty_socket", router_directory(n), "-c", "show mpls ldp binding json"});
        std::set<mapping> bindings;
        static const std::regex binding(R"re("prefix":"([^"]+)"[^}]*?"localLabel":"([^"]+)")re");
        for (std::sregex_iterator i(r.out.begin(), r.out.end(), binding), end; i != end; ++i) {
            const std::string label = (*i)[2] == "imp-null" ? "3" : std::string((*i)[2]);
            bindings.insert({"10.255.0." + std::to_string(n), (*i)[1], label});
        }
        return bindings;
    }
};

// Waits, at most 30 seconds, until `done` holds.
bool wait_until(fed_run& run, const std::function<bool()>& done)
{
    for (int i = 0; i < 3 && !done(); ++i)
        run.wait_for(done);
    return done();
}

// The label mappings the capture shows, each with the LSR id of the PDU
// that carried it.
std::set<mapping> printed_mappings(const std::string& out)
{
    std::set<mapping> found;
    std::istringstream lines(out);
    std::string line, lsr, prefix;
    static const std::regex pdu(R"(^\tLDP, Label-Space-ID: ([0-9.]+):0, pdu-length: )");
    static const std::regex fec(R"(Prefix FEC \(0x02\): IPv4 prefix ([0-9./]+)$)");
    static const std::regex label(R"(^\t      Label: ([0-9]+)$)");
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, pdu)) {
            lsr = m[1];
            prefix.clear();
        } else if (std::regex_search(line, m, fec)) {
            prefix = m[1];
        } else if (std::regex_search(line, m, label) && !prefix.empty()) {
            found.insert({lsr, prefix, m[1]});
            prefix.clear();
        }
    }
    return found;
}

// Every TCP segment of the session is walked to its end: its PDUs' sizes
// (pdu-length + 4 each) add up to the segment's payload length. Answers the
// segments that do not, and counts those holding more than one PDU.
std::string unwalked_segments(const std::string& out, int* several)
{
    std::string wrong;
    std::istringstream lines(out);
    std::string line;
    static const std::regex segment(R"(\.646[ :].*, length ([0-9]+)$)");
    static const std::regex pdu(R"(^\tLDP, Label-Space-ID: [0-9.]+:0, pdu-length: ([0-9]+))");
    long expected = -1, seen = 0, pdus = 0;
    auto finish = [&] {
        if (expected > 0 && seen != expected)
            wrong += "[segment of " + std::to_string(expected) + " bytes, PDUs of " + std::to_string(seen) + "] ";
        if (expected > 0 && pdus > 1)
            ++*several;
    };
    std::smatch m;
    while (std::getline(lines, line)) {
        if (line.rfind("\t", 0) != 0 && line.rfind("    ", 0) != 0) {
            // A new packet.
            finish();
            expected = -1;
            seen = pdus = 0;
        } else if (line.find("Flags [") != std::string::npos && std::regex_search(line, m, segment)) {
            expected = std::stol(m[1]);
        } else if (std::regex_search(line, m, pdu)) {
            seen += std::stol(m[1]) + 4;
            ++pdus;
        }
    }
    finish();
    return wrong;
}

TEST_F(LdpEndToEnd, DiscoverySessionAndLabelMappings)
{
    auto summary = start_capture({"tcp port 646 or udp port 646"});
    auto verbose = start_capture({"-v", "tcp port 646 or udp port 646"});
    for (int n = 1; n <= 2; ++n) {
        start_router(n);
        if (HasFatalFailure())
            return;
    }
    // Discovery, session initialisation and the first mappings of both.
    const std::vector<std::string> session_texts = {
        "\n\tLDP, Label-Space-ID: 10.255.0.1:0, pdu-length: ",
        "\n\tLDP, Label-Space-ID: 10.255.0.2:0, pdu-length: ",
        "\n\t  Hello Message (0x0100), length: ",
        "\n\t      Hold Time: 15s, Flags: [Link Hello]",
        "\n\t      IPv4 Transport Address: 10.0.12.1",
        "\n\t      IPv4 Transport Address: 10.0.12.2",
        "\n\t  Initialization Message (0x0200), length: ",
        "\n\t      Version: 1, Keepalive: 180s, Flags: [Downstream Unsolicited, Loop Detection Disabled]",
        "Receiver Label-Space-ID 10.255.0.1:0",
        "Receiver Label-Space-ID 10.255.0.2:0",
        "\n\t  Keepalive Message (0x0201), length: 4, Message ID: 0x",
        "\n\t  Address Message (0x0300), length: ",
        "\n\t      Address Family: IPv4, addresses ",
        "\n\t  Label Mapping Message (0x0400), length: ",
    };
    auto missing = [&] {
        std::string absent;
        for (const std::string& text : session_texts)
            if (verbose->out.find(text) == std::string::npos)
                absent += "[" + text + "] ";
        return absent;
    };
    wait_until(*verbose, [&] { return missing().empty(); });
    ASSERT_EQ(missing(), "") << verbose->out;

    // Each router's own labels, as its daemon holds them, are the ones the
    // capture shows it sending. A label other than implicit null is among
    // them: each router maps one to the other's LSR id.
    std::set<mapping> held;
    auto label_of = [&](const std::string& lsr, const std::string& prefix) {
        for (const mapping& b : held)
            if (std::get<0>(b) == lsr && std::get<1>(b) == prefix)
                return std::get<2>(b);
        return std::string("none");
    };
    // A label is taken from zebra's label manager a moment after the
    // session opens; until then the daemons report none.
    auto allocated = [&](const std::string& label) { return label != "none" && label != "-" && label != "3"; };
    for (int i = 0; i < 40; ++i) {
        held = local_bindings(1);
        held.merge(local_bindings(2));
        if (allocated(label_of("10.255.0.1", "10.255.0.2/32")) && allocated(label_of("10.255.0.2", "10.255.0.1/32")))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_TRUE(allocated(label_of("10.255.0.1", "10.255.0.2/32"))) << label_of("10.255.0.1", "10.255.0.2/32");
    EXPECT_TRUE(allocated(label_of("10.255.0.2", "10.255.0.1/32"))) << label_of("10.255.0.2", "10.255.0.1/32");
    auto unprinted = [&] {
        const std::set<mapping> printed = printed_mappings(verbose->out);
        std::string absent;
        for (const mapping& b : held)
            if (!printed.count(b))
                absent += "[" + std::get<0>(b) + " maps " + std::get<1>(b) + " to " + std::get<2>(b) + "] ";
        return absent;
    };
    wait_until(*verbose, [&] { return unprinted().empty(); });
    EXPECT_EQ(unprinted(), "") << verbose->out;

    // Every PDU of every segment is printed: several PDUs in one segment
    // (an initialisation with its keepalive, an address with its mappings)
    // are walked one after the other.
    int several = 0;
    EXPECT_EQ(unwalked_segments(verbose->out, &several), "") << verbose->out;
    RecordProperty("segments_with_several_pdus", several);

    // By default one line per packet: the first PDU of each.
    wait_until(*summary, [&] {
        return summary->out.find("LDP, Label-Space-ID: 10.255.0.1:0, pdu-length: ") != std::string::npos &&
               summary->out.find("LDP, Label-Space-ID: 10.255.0.2:0, pdu-length: ") != std::string::npos;
    });
    EXPECT_NE(summary->out.find(": LDP, Label-Space-ID: 10.255.0.1:0, pdu-length: "), std::string::npos)
        << summary->out;
    EXPECT_EQ(summary->out.find("\n\t"), std::string::npos) << summary->out;
}

} // namespace
