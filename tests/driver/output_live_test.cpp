// Writing a live capture: the running count, statistics requests and the end
// of a time rotation, on a veth pair in a network namespace of the test's own.
#include "tests/driver/live_fixture.h"
#include "tests/driver/output_fixture.h"

#include <regex>

namespace
{

using namespace driver_test;

struct DriverOutputLive : veth_pair_test {
    workspace ws;

    DriverOutputLive() : veth_pair_test("trawl-output-") {}

    void SetUp() override
    {
        veth_pair_test::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        signal(SIGPIPE, SIG_IGN);
    }

    // Sends `count` UDP frames from vA, which trawl sees on vB.
    void send_frames(int count) const
    {
        pid_t pid = fork();
        if (pid == 0) {
            packet_out out = packet_out_in(name_space, "vA");
            frames::bytes frame = udp_frame();
            for (int i = 0; i < count; ++i)
                if (!out.send(frame))
                    _exit(3);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
};

const std::string banner = "trawl: listening on vB, link-type EN10MB (Ethernet), snapshot length 262144 bytes\n";

std::string statistics_lines(int captured)
{
    return std::to_string(captured) + " packets? captured\n[0-9]+ packets? received by filter\n"
                                      "0 packets dropped by kernel\n";
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// With -v the count of packets written shows once a second, when it changed;
// SIGUSR1 asks for the statistics and the capture goes on.
TEST_F(DriverOutputLive, RunningCountAndStatisticsWhileWriting)
{
    std::string out = ws.path("live.pcap");
    fed_run run(ip, in_namespace({"-v", "-w", out, "-i", "vB", "udp"}), false);
    ASSERT_TRUE(run.read_error_until(banner));
    ASSERT_TRUE(run.read_error_until("Got 0\r"));
    send_frames(2);
    ASSERT_TRUE(run.read_error_until("Got 2\r"));
    kill(run.pid, SIGUSR1);
    ASSERT_TRUE(run.read_error_until("dropped by kernel\n"));
    // Two more ticks without a packet add nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    send_frames(1);
    ASSERT_TRUE(run.read_error_until("Got 3\r"));
    kill(run.pid, SIGINT);
    ASSERT_TRUE(run.read_until(""));
    EXPECT_EQ(run.wait_status(), 0);
    // Writing adds no newline to standard output.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, banner.size() + 6), banner + "Got 0\r");
    EXPECT_EQ(occurrences(run.err, "Got 2\r"), 1u) << run.err;
    EXPECT_TRUE(std::regex_search(run.err, std::regex("Got 2\rtrawl: 2 packets captured, [0-9]+ packets? received "
                                                      "by filter, 0 packets dropped by kernel\n")))
        << run.err;
    EXPECT_TRUE(std::regex_search(run.err, std::regex("Got 3\r" + statistics_lines(3) + "$"))) << run.err;
    EXPECT_EQ(record_seconds(out).size(), 3u);
}

// The end at the -W limit of a time rotation reports the live statistics.
TEST_F(DriverOutputLive, TimeRotationLimitPrintsTheStatistics)
{
    std::string directory = ws.path("timed");
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    fed_run run(ip, in_namespace({"-G", "1", "-W", "1", "-w", directory + "/t-%s", "-i", "vB", "udp"}), false);
    ASSERT_TRUE(run.read_error_until(banner));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    send_frames(1);
    ASSERT_TRUE(run.read_until(""));
    EXPECT_EQ(run.wait_status(), 0);
    ASSERT_EQ(run.err.substr(0, banner.size()), banner);
    EXPECT_TRUE(std::regex_match(run.err.substr(banner.size()),
                                 std::regex("Maximum file limit reached: 1\n" + statistics_lines(1))))
        << run.err;
    // The one file was closed with its header and no packet: the packet that
    // ended the period belongs to a file that is never opened.
    std::vector<std::string> names = file_names(directory);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(record_seconds(directory + "/" + names[0]).empty());
}

} // namespace
