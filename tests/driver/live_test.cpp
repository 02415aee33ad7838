// Live capture on a veth pair inside a network namespace of the test's own.
#include "tests/driver/live_fixture.h"

#include "driver/user_database.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <regex>

namespace
{

using namespace driver_test;

// Sends a frame from one end of the pair every few milliseconds.
struct frame_sender {
    pid_t pid = -1;

    frame_sender(const std::string& name_space, const std::string& interface, const frames::bytes& frame, int count)
    {
        pid = fork();
        if (pid != 0)
            return;
        packet_out out = packet_out_in(name_space, interface);
        for (int i = 0; i < count; ++i) {
            out.send(frame);
            usleep(20000);
        }
        _exit(0);
    }

    int wait_status()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }

    ~frame_sender()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A second pair, vC-vD, stays down.
struct DriverLive : veth_pair_test {
    DriverLive() : veth_pair_test("trawl-driver-") {}

    void SetUp() override
    {
        veth_pair_test::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        run_ip({{"-n", name_space, "link", "add", "vC", "type", "veth", "peer", "name", "vD"}});
    }
};

const std::string udp_text = "IP 192.0.2.1.1024 > 192.0.2.2.9999: UDP, length 5\n";
const std::string vb_banner = "trawl: verbose output suppressed, use -v[v]... for full protocol decode\n"
                              "listening on vB, link-type EN10MB (Ethernet), snapshot length 262144 bytes\n";

// The sender goes on while the capture stops: frames it sends after the
// last one read may fill a small ring (-B) before the statistics are read,
// so the kernel's drop count is whatever the timing made it.
std::string statistics_pattern(int captured)
{
    return std::to_string(captured) + " packets? captured\n[0-9]+ packets? received by filter\n"
                                      "[0-9]+ packets? dropped by kernel\n";
}

TEST_F(DriverLive, CountEndsTheCaptureAndStatisticsFollow)
{
    frame_sender sender(name_space, "vA", udp_frame(), 500);
    process_test::result got = process_test::run(ip, in_namespace({"-t", "-n", "-c", "3", "-i", "vB", "udp"}));
    EXPECT_EQ(got.out, udp_text + udp_text + udp_text);
    ASSERT_EQ(got.err.substr(0, vb_banner.size()), vb_banner);
    EXPECT_TRUE(std::regex_match(got.err.substr(vb_banner.size()), std::regex(statistics_pattern(3)))) << got.err;
    EXPECT_EQ(got.status, 0);
}

TEST_F(DriverLive, InterruptionEndsWithANewlineAndStatistics)
{
    signal(SIGPIPE, SIG_IGN);
    fed_run run(ip, in_namespace({"-l", "-t", "-n", "-i", "vB", "udp"}), false);
    ASSERT_TRUE(run.read_error_until("listening on vB"));
    frame_sender sender(name_space, "vA", udp_frame(), 2);
    ASSERT_TRUE(run.read_until(udp_text + udp_text));
    sender.wait_status();

    // A statistics request prints one line and the capture goes on.
    kill(run.pid, SIGUSR1);
    ASSERT_TRUE(run.read_error_until("dropped by kernel\n"));
    EXPECT_TRUE(std::regex_search(run.err, std::regex("\ntrawl: 2 packets captured, [0-9]+ packets? received by "
                                                      "filter, 0 packets dropped by kernel\n$")))
        << run.err;

    frame_sender later(name_space, "vA", udp_frame(), 1);
    ASSERT_TRUE(run.read_until(udp_text + udp_text + udp_text));
    later.wait_status();

    kill(run.pid, SIGINT);
    ASSERT_TRUE(run.read_until(""));
    EXPECT_EQ(run.out, udp_text + udp_text + udp_text + "\n");
    EXPECT_TRUE(std::regex_search(run.err, std::regex("\n" + statistics_pattern(3) + "$"))) << run.err;
    EXPECT_EQ(run.wait_status(), 0);
}

// The capture ends in error naming the interface, and the statistics follow.
TEST_F(DriverLive, AnInterfaceThatDisappearsIsNamed)
{
    signal(SIGPIPE, SIG_IGN);
    fed_run run(ip, in_namespace({"-l", "-t", "-n", "-i", "vB", "udp"}), false);
    ASSERT_TRUE(run.read_error_until("listening on vB"));
    run_ip({{"-n", name_space, "link", "del", "vA"}});
    ASSERT_TRUE(run.read_until(""));
    EXPECT_EQ(run.out, "");
    ASSERT_EQ(run.err.substr(0, vb_banner.size()), vb_banner);
    EXPECT_TRUE(std::regex_match(run.err.substr(vb_banner.size()),
                                 std::regex("trawl: vB: The interface disappeared\n" + statistics_pattern(0))))
        << run.err;
    EXPECT_EQ(run.wait_status(), 1);
}

// Sends `count` UDP frames out of vA at once; false when that fails.
bool send_burst(const std::string& name_space, int count)
{
    pid_t pid = fork();
    if (pid == 0) {
        packet_out out = packet_out_in(name_space, "vA");
        for (int i = 0; i < count; ++i)
            if (!out.send(udp_frame()))
                _exit(3);
        _exit(0);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && status == 0;
}

// A burst that reaches vB well within the second the kernel may keep its
// ring block: a stop right after it still prints or writes every frame.
TEST_F(DriverLive, StopJustAfterABurstKeepsEveryFrame)
{
    signal(SIGPIPE, SIG_IGN);
    constexpr int burst = 100;
    workspace ws;
    const std::string file = ws.path("burst.pcap");
    const std::vector<std::vector<std::string>> runs = {
        {"-t", "-n", "-i", "vB", "udp"},
        {"-w", file, "-i", "vB", "udp"},
        // The running count's alarm every second must not end the stop early.
        {"-v", "-w", file, "-i", "vB", "udp"},
    };
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const bool writing = args[0] == "-w" || args[1] == "-w";
        fed_run run(ip, in_namespace(args), false);
        ASSERT_TRUE(run.read_error_until("listening on vB"));
        ASSERT_TRUE(send_burst(name_space, burst));
        usleep(100000);
        kill(run.pid, SIGINT);
        ASSERT_TRUE(run.read_until(""));
        EXPECT_EQ(run.wait_status(), 0);
        std::string lines;
        for (int i = 0; i < burst; ++i)
            lines += udp_text;
        EXPECT_EQ(run.out, writing ? "" : lines + "\n");
        // The kernel also counts frames that reached the socket before its
        // filter was attached (the link's own IPv6 chatter), which the
        // user-space filter then rejects.
        std::smatch statistics;
        ASSERT_TRUE(std::regex_search(run.err, statistics,
                                      std::regex("[\n\r]" + std::to_string(burst) +
                                                 " packets captured\n([0-9]+) packets received by filter\n"
                                                 "0 packets dropped by kernel\n$")))
            << run.err;
        EXPECT_GE(std::stoi(statistics[1]), burst) << run.err;
        if (writing) {
            struct stat written = {};
            ASSERT_EQ(stat(file.c_str(), &written), 0);
            EXPECT_EQ(written.st_size, static_cast<off_t>(24 + burst * (16 + udp_frame().size())));
        }
    }
}

// The capture is held still while a burst fills its ring and the stops
// arrive, so that they all reach it before it takes a packet: one stop still
// takes the burst, a second one ends the capture without it.
TEST_F(DriverLive, SecondStopEndsAtOnce)
{
    signal(SIGPIPE, SIG_IGN);
    constexpr int burst = 100;
    struct stop_case {
        std::vector<int> stops;
        int captured;
    } cases[] = {
        {{SIGINT}, burst},
        {{SIGINT, SIGTERM}, 0},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stops.size()) + " stops");
        fed_run run(ip, in_namespace({"-t", "-n", "-i", "vB", "udp"}), false);
        ASSERT_TRUE(run.read_error_until("listening on vB"));
        ASSERT_EQ(kill(run.pid, SIGSTOP), 0);
        int status = 0;
        ASSERT_EQ(waitpid(run.pid, &status, WUNTRACED), run.pid);
        ASSERT_TRUE(WIFSTOPPED(status));
        ASSERT_TRUE(send_burst(name_space, burst));
        usleep(100000);
        for (int stop : c.stops)
            kill(run.pid, stop);
        kill(run.pid, SIGCONT);
        ASSERT_TRUE(run.read_until(""));
        EXPECT_EQ(run.wait_status(), 0);
        std::string lines;
        for (int i = 0; i < c.captured; ++i)
            lines += udp_text;
        EXPECT_EQ(run.out, lines + "\n");
        EXPECT_TRUE(std::regex_search(run.err, std::regex("\n" + statistics_pattern(c.captured) + "$"))) << run.err;
    }
}

// A reader that has stopped reading keeps the capture waiting to print: a
// stop leaves it waiting, a second one ends the capture at once, the print
// cut short, as a write error on standard output ends it.
TEST_F(DriverLive, SecondStopEndsAPrintTheReaderKeepsWaiting)
{
    signal(SIGPIPE, SIG_IGN);
    // More lines than the pipe and the output buffer take.
    constexpr int burst = 4000;
    fed_run run(ip, in_namespace({"-t", "-n", "-i", "vB", "udp"}), false);
    ASSERT_TRUE(run.read_error_until("listening on vB"));
    ASSERT_TRUE(send_burst(name_space, burst));
    ASSERT_TRUE(stop_while_writing(run.pid, SIGINT));
    ASSERT_TRUE(writes_on_after(run.pid, SIGINT));
    ASSERT_TRUE(stop_while_writing(run.pid, SIGINT));
    ASSERT_EQ(run.status_without_reading(), 14) << "the second stop did not end the capture";
    ASSERT_TRUE(run.read_until(""));
    std::string lines;
    for (int i = 0; i < burst; ++i)
        lines += udp_text;
    EXPECT_LT(run.out.size(), lines.size());
    EXPECT_EQ(run.out, lines.substr(0, run.out.size()));
    const std::string message = std::string("\ntrawl: Unable to write output: ") + strerror(ECANCELED) + "\n";
    EXPECT_TRUE(run.err.ends_with(message)) << run.err;
}

// What the capture library says when a device is opened in the test's own
// namespace: the status and the detail text of its activation.
std::pair<int, std::string> activation_in(const std::string& name_space, const std::string& device)
{
    int report[2];
    if (pipe(report) != 0)
        return {0, ""};
    pid_t pid = fork();
    if (pid == 0) {
        enter_namespace(name_space);
        char errbuf[PCAP_ERRBUF_SIZE] = "";
        pcap_t* handle = pcap_create(device.c_str(), errbuf);
        int status = 0;
        if (handle != nullptr) {
            // As the driver asks, unless -p.
            pcap_set_promisc(handle, 1);
            status = pcap_activate(handle);
        }
        std::string text = std::to_string(status) + " " + (handle != nullptr ? pcap_error_text(handle) : errbuf);
        if (write(report[1], text.data(), text.size()) < 0)
            _exit(3);
        _exit(0);
    }
    close(report[1]);
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = read(report[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(report[0]);
    waitpid(pid, nullptr, 0);
    size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return {0, ""};
    return {atoi(text.c_str()), text.substr(blank + 1)};
}

TEST_F(DriverLive, SetUpOptionsAndTheirMessages)
{
    // -D inside the namespace gives vB's number for -i.
    process_test::result listing = process_test::run(ip, in_namespace({"-D"}));
    ASSERT_EQ(listing.status, 0);
    size_t at = listing.out.find(".vB [");
    ASSERT_NE(at, std::string::npos) << listing.out;
    size_t line_start = listing.out.rfind('\n', at);
    std::string number = listing.out.substr(line_start == std::string::npos ? 0 : line_start + 1,
                                            at - (line_start == std::string::npos ? 0 : line_start + 1));

    auto [any_status, any_detail] = activation_in(name_space, "any");
    ASSERT_EQ(any_status, PCAP_WARNING_PROMISC_NOT_SUPPORTED);
    const std::string any_banner = "trawl: WARNING: any: " + std::string(pcap_status_text(any_status)) + "\n(" +
                                   any_detail + ")\n" +
                                   "trawl: verbose output suppressed, use -v[v]... for full protocol decode\n"
                                   "listening on any, link-type LINUX_SLL2 (Linux cooked v2), snapshot length "
                                   "262144 bytes\n";
    struct live_case {
        std::vector<std::string> args;
        std::string err_start;
        std::string out;
    };
    const live_case cases[] = {
        {{"-i", number}, vb_banner, udp_text},
        {{"-y", "en10mb", "-i", "vB"}, "trawl: data link type en10mb\n" + vb_banner, udp_text},
        {{"-f", "-i", "vB"},
         "trawl: WARNING: foreign (-f) flag used but: vB: no IPv4 address assigned\n" + vb_banner,
         udp_text},
        {{"-s", "0x64", "-i", "vB"},
         "trawl: verbose output suppressed, use -v[v]... for full protocol decode\n"
         "listening on vB, link-type EN10MB (Ethernet), snapshot length 100 bytes\n",
         udp_text},
        {{"-B", "1024", "--immediate-mode", "-p", "-j", "host", "-Q", "inout", "-i", "vB"}, vb_banner, udp_text},
        // --count on a live capture prints neither packets nor a total.
        {{"-v", "--count", "-i", "vB"},
         "trawl: listening on vB, link-type EN10MB (Ethernet), snapshot length 262144 bytes\n",
         ""},
        {{"--count", "-i", "any"}, any_banner, ""},
        // The socket opened as root keeps capturing, and takes its filter, as nobody.
        {{"-Z", "nobody", "-i", "vB"}, "dropped privs to nobody\n" + vb_banner, udp_text},
    };
    user_entry nobody;
    bool has_nobody = find_user("nobody", &nobody);
    for (const live_case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        if (c.args[0] == "-Z" && !has_nobody)
            continue;
        frame_sender sender(name_space, "vA", udp_frame(), 500);
        std::vector<std::string> args = {"-l", "-t", "-n", "-c", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("udp");
        process_test::result got = process_test::run(ip, in_namespace(args));
        EXPECT_EQ(got.out, c.out);
        ASSERT_EQ(got.err.substr(0, c.err_start.size()), c.err_start);
        EXPECT_TRUE(std::regex_match(got.err.substr(c.err_start.size()), std::regex(statistics_pattern(1)))) << got.err;
        EXPECT_EQ(got.status, 0);
    }
}

TEST_F(DriverLive, DevicesThatCannotBeOpenedAndListings)
{
    auto [missing_status, missing_detail] = activation_in(name_space, "nosuch0");
    ASSERT_EQ(missing_status, PCAP_ERROR_NO_SUCH_DEVICE);
    process_test::result got = process_test::run(ip, in_namespace({"-i", "nosuch0"}));
    // The reason once: the source has no detail beyond the status.
    ASSERT_EQ(missing_detail, pcap_status_text(missing_status));
    driver_test::expect_result(got, "", "trawl: nosuch0: No such device exists\n", 1);
    auto [down_status, down_detail] = activation_in(name_space, "vC");
    ASSERT_EQ(down_status, PCAP_ERROR_DEVICE_NOT_UP);
    driver_test::expect_result(process_test::run(ip, in_namespace({"-i", "vC"})), "",
                               "trawl: vC: " + std::string(pcap_status_text(down_status)) + "\n", 1);

    process_test::result listing = process_test::run(ip, in_namespace({"-D"}));
    long devices = std::count(listing.out.begin(), listing.out.end(), '\n');
    driver_test::expect_result(
        process_test::run(ip, in_namespace({"-i", "99"})), "",
        "trawl: Invalid adapter index 99: only " + std::to_string(devices) + " interfaces found\n", 1);

    driver_test::expect_result(process_test::run(ip, in_namespace({"-L", "-i", "vB"})),
                               "Data link types for vB (use option -y to set):\n"
                               "  EN10MB (Ethernet)\n"
                               "  DOCSIS (DOCSIS) (printing not supported)\n",
                               "", 0);
    driver_test::expect_result(process_test::run(ip, in_namespace({"-J", "-i", "vB"})),
                               "Time stamp types for vB (use option -j to set):\n  host (Host)\n", "", 0);
}

} // namespace
