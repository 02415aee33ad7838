// Writing a live capture: the running count, statistics requests and the end
// of a time rotation, on a veth pair in a network namespace of the test's own.
#include "tests/driver/fed_run.h"
#include "tests/driver/output_fixture.h"

#include <linux/if_packet.h>
#include <net/if.h>
#include <sched.h>
#include <sys/socket.h>

#include <regex>

namespace {

using namespace driver_test;

const char* ip_command()
{
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (access(path, X_OK) == 0)
            return path;
    return nullptr;
}

bool live_source_available()
{
    char errbuf[PCAP_ERRBUF_SIZE] = "";
    pcap_t* handle = pcap_create("lo", errbuf);
    if (handle == nullptr)
        return false;
    int status = pcap_activate(handle);
    pcap_close(handle);
    return status >= 0;
}

struct DriverOutputLive : ::testing::Test {
    const char* ip = nullptr;
    std::string name_space = "trawl-output-" + std::to_string(getpid());
    bool created = false;
    workspace ws;

    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "live capture in a network namespace needs root";
        ip = ip_command();
        if (ip == nullptr)
            GTEST_SKIP() << "the ip command (iproute2) is not installed";
        if (!live_source_available())
            GTEST_SKIP() << "the capture library has no live network source";
        ASSERT_EQ(process_test::run(ip, {"netns", "add", name_space}).status, 0);
        created = true;
        for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
                 {"-n", name_space, "link", "add", "vA", "type", "veth", "peer", "name", "vB"},
                 {"-n", name_space, "link", "set", "vA", "up"},
                 {"-n", name_space, "link", "set", "vB", "up"},
             })
            ASSERT_EQ(process_test::run(ip, step).status, 0);
        signal(SIGPIPE, SIG_IGN);
    }

    void TearDown() override
    {
        if (created)
            process_test::run(ip, {"netns", "del", name_space});
    }

    std::vector<std::string> in_namespace(const std::vector<std::string>& trawl_args) const
    {
        std::vector<std::string> args = {"netns", "exec", name_space, TRAWL_BINARY};
        args.insert(args.end(), trawl_args.begin(), trawl_args.end());
        return args;
    }

    // Sends `count` UDP frames from vA, which trawl sees on vB.
    void send_frames(int count) const
    {
        pid_t pid = fork();
        if (pid == 0) {
            int ns = open(("/run/netns/" + name_space).c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || setns(ns, CLONE_NEWNET) != 0)
                _exit(2);
            int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
            sockaddr_ll to = {};
            to.sll_family = AF_PACKET;
            to.sll_ifindex = static_cast<int>(if_nametoindex("vA"));
            to.sll_halen = 6;
            frames::bytes frame = udp_frame();
            for (int i = 0; i < count; ++i)
                if (fd < 0 || sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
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
