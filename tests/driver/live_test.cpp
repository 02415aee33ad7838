// Live capture on a veth pair inside a network namespace of the test's own.
#include "tests/driver/fed_run.h"

#include "capture/pcap.h"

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

// Sends a frame from one end of the pair every few milliseconds.
struct frame_sender {
    pid_t pid = -1;

    frame_sender(const std::string& name_space, const std::string& interface, const frames::bytes& frame, int count)
    {
        std::string ns_path = "/run/netns/" + name_space;
        pid = fork();
        if (pid != 0)
            return;
        int ns = open(ns_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0)
            _exit(2);
        int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
        sockaddr_ll to = {};
        to.sll_family = AF_PACKET;
        to.sll_ifindex = static_cast<int>(if_nametoindex(interface.c_str()));
        to.sll_halen = 6;
        if (fd < 0 || to.sll_ifindex == 0)
            _exit(3);
        for (int i = 0; i < count; ++i) {
            sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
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

struct DriverLive : ::testing::Test {
    const char* ip = nullptr;
    std::string name_space = "trawl-driver-" + std::to_string(getpid());
    bool created = false;

    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "live capture in a network namespace needs root";
        ip = ip_command();
        if (ip == nullptr)
            GTEST_SKIP() << "the ip command (iproute2) is not installed";
        if (!live_source_available())
            GTEST_SKIP() << "the capture library has no live network source yet";
        ASSERT_EQ(process_test::run(ip, {"netns", "add", name_space}).status, 0);
        created = true;
        for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
                 {"-n", name_space, "link", "add", "vA", "type", "veth", "peer", "name", "vB"},
                 {"-n", name_space, "link", "set", "vA", "up"},
                 {"-n", name_space, "link", "set", "vB", "up"},
             })
            ASSERT_EQ(process_test::run(ip, step).status, 0);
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
};

const std::string udp_text = "IP 192.0.2.1.1024 > 192.0.2.2.9999: UDP, length 5\n";
const std::string vb_banner = "trawl: verbose output suppressed, use -v[v]... for full protocol decode\n"
                              "listening on vB, link-type EN10MB (Ethernet), snapshot length 262144 bytes\n";

std::string statistics_pattern(int captured)
{
    return std::to_string(captured) + " packets? captured\n[0-9]+ packets? received by filter\n"
           "0 packets dropped by kernel\n";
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

    kill(run.pid, SIGINT);
    ASSERT_TRUE(run.read_until(""));
    EXPECT_EQ(run.out, udp_text + udp_text + "\n");
    EXPECT_TRUE(std::regex_search(run.err, std::regex("\n" + statistics_pattern(2) + "$"))) << run.err;
    EXPECT_EQ(run.wait_status(), 0);
}

} // namespace
