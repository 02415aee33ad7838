// Live captures in network namespaces that a test makes for itself and
// deletes when it ends.
#pragma once

#include "tests/driver/fed_run.h"

#include "capture/pcap.h"

#include <linux/if_packet.h>
#include <net/if.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <initializer_list>
#include <memory>
#include <thread>

namespace driver_test
{

inline const char* find_program(std::initializer_list<const char*> paths)
{
    for (const char* path : paths)
        if (access(path, X_OK) == 0)
            return path;
    return nullptr;
}

inline const char* ip_command()
{
    return find_program({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"});
}

// The probes below look at the system only, never at trawl: a broken capture
// must fail the live tests, not skip them.

// Packet sockets, which live capture reads, need the kernel's support and the
// privilege to open them.
inline bool packet_sockets_available()
{
    int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// A child tries, so that the test process keeps its own namespace.
inline bool network_namespaces_available()
{
    pid_t child = fork();
    if (child == 0)
        _exit(unshare(CLONE_NEWNET) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// For a forked child only: a failure ends it with status 2.
inline void enter_namespace(const std::string& name_space)
{
    int ns = open(("/run/netns/" + name_space).c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0 || setns(ns, CLONE_NEWNET) != 0)
        _exit(2);
}

struct packet_out {
    int fd = -1;
    sockaddr_ll to = {};

    bool send(const frames::bytes& frame) const
    {
        return sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0;
    }
};

// For a forked child only: a raw socket that sends out of `interface` in the
// namespace; failures end the child with status 2 or 3.
inline packet_out packet_out_in(const std::string& name_space, const std::string& interface)
{
    enter_namespace(name_space);
    packet_out out;
    out.fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    out.to.sll_family = AF_PACKET;
    out.to.sll_ifindex = static_cast<int>(if_nametoindex(interface.c_str()));
    out.to.sll_halen = 6;
    if (out.fd < 0 || out.to.sll_ifindex == 0)
        _exit(3);
    return out;
}

// A server or daemon started for one test; stopped, by its own id, when the test ends.
struct server_process {
    pid_t pid = -1;

    server_process(const std::string& program, const std::vector<std::string>& args, const std::string& log)
    {
        pid = fork();
        if (pid != 0)
            return;
        int in = open("/dev/null", O_RDONLY);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        close_range(3, ~0u, 0);
        process_test::exec_program(program, args);
    }

    server_process(const server_process&) = delete;
    server_process& operator=(const server_process&) = delete;

    ~server_process()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 40; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// Skips unless the test can make namespaces and capture live in them.
struct live_namespaces : ::testing::Test {
    const char* ip = nullptr;
    std::vector<std::string> created;

    void SetUp() override
    {
        std::string no_root = process_test::root_unavailable("live capture in a network namespace needs root");
        if (!no_root.empty())
            GTEST_SKIP() << no_root;
        ip = ip_command();
        if (ip == nullptr)
            GTEST_SKIP() << process_test::not_installed("ip");
        if (!network_namespaces_available())
            GTEST_SKIP() << "network namespaces cannot be created here";
        if (!packet_sockets_available())
            GTEST_SKIP() << "packet sockets are not available";
    }

    void TearDown() override
    {
        for (const std::string& ns : created)
            process_test::run(ip, {"netns", "del", ns});
    }

    void add_namespace(const std::string& name_space)
    {
        ASSERT_EQ(process_test::run(ip, {"netns", "add", name_space}).status, 0);
        created.push_back(name_space);
    }

    void run_ip(const std::vector<std::vector<std::string>>& steps) const
    {
        for (const std::vector<std::string>& step : steps)
            ASSERT_EQ(process_test::run(ip, step).status, 0);
    }

    // The arguments to ip that run `command` inside the namespace.
    static std::vector<std::string> in_namespace(const std::string& name_space, const std::vector<std::string>& command)
    {
        std::vector<std::string> args = {"netns", "exec", name_space};
        args.insert(args.end(), command.begin(), command.end());
        return args;
    }

    // trawl capturing on `interface` of the namespace, once it is listening.
    std::unique_ptr<fed_run> start_capture(const std::string& name_space, const std::string& interface,
                                           const std::vector<std::string>& options)
    {
        std::vector<std::string> trawl = {TRAWL_BINARY, "-l", "-n", "-t", "-i", interface};
        trawl.insert(trawl.end(), options.begin(), options.end());
        auto run = std::make_unique<fed_run>(ip, in_namespace(name_space, trawl), false);
        EXPECT_TRUE(run->read_error_until("listening on " + interface)) << run->err;
        return run;
    }
};

// Two namespaces joined by the veth pair vA (in the first) and vB (in the
// second), a directory for the test's files, and the daemons the test starts
// in them.
struct namespace_pair : live_namespaces {
    std::string first_ns;
    std::string second_ns;
    std::string directory;
    std::vector<std::unique_ptr<server_process>> daemons;

    explicit namespace_pair(const std::string& prefix)
        : first_ns(prefix + "-1-" + std::to_string(getpid())), second_ns(prefix + "-2-" + std::to_string(getpid()))
    {
    }

    // Makes the namespaces and the pair, runs `configure`, then brings both
    // ends up.
    void make_pair(const std::vector<std::vector<std::string>>& configure)
    {
        for (const std::string& ns : {first_ns, second_ns}) {
            add_namespace(ns);
            if (HasFatalFailure())
                return;
        }
        run_ip({{"link", "add", "vA", "netns", first_ns, "type", "veth", "peer", "name", "vB", "netns", second_ns}});
        if (HasFatalFailure())
            return;
        run_ip(configure);
        if (HasFatalFailure())
            return;
        run_ip({{"-n", first_ns, "link", "set", "vA", "up"}, {"-n", second_ns, "link", "set", "vB", "up"}});
        if (HasFatalFailure())
            return;
        directory = process_test::temporary_directory();
        // Daemons that give up root reach their files here.
        ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
    }

    // IPv4 and fixed link-local and global IPv6 addresses on both ends,
    // without duplicate detection: daemons use them at once and the output
    // names them.
    std::vector<std::vector<std::string>> fixed_addresses() const
    {
        return {
            {"-n", first_ns, "link", "set", "vA", "addrgenmode", "none"},
            {"-n", second_ns, "link", "set", "vB", "addrgenmode", "none"},
            {"-n", first_ns, "addr", "add", "192.0.2.1/24", "dev", "vA"},
            {"-n", second_ns, "addr", "add", "192.0.2.2/24", "dev", "vB"},
            {"-n", first_ns, "addr", "add", "fe80::1/64", "dev", "vA", "nodad"},
            {"-n", second_ns, "addr", "add", "fe80::2/64", "dev", "vB", "nodad"},
            {"-n", first_ns, "addr", "add", "2001:db8:1::1/64", "dev", "vA", "nodad"},
            {"-n", second_ns, "addr", "add", "2001:db8:1::2/64", "dev", "vB", "nodad"},
        };
    }

    void TearDown() override
    {
        // Each daemon is stopped by its own process id, before its namespace goes.
        daemons.clear();
        live_namespaces::TearDown();
        if (!directory.empty())
            process_test::run("/bin/rm", {"-rf", directory});
    }

    // `command` in the namespace, its output in `name`.log in the directory.
    std::unique_ptr<server_process> make_daemon(const std::string& name_space, const std::vector<std::string>& command,
                                                const std::string& name)
    {
        return std::make_unique<server_process>(ip, in_namespace(name_space, command), directory + "/" + name + ".log");
    }

    // The same, running until the test ends.
    void start_daemon(const std::string& name_space, const std::vector<std::string>& command, const std::string& name)
    {
        daemons.push_back(make_daemon(name_space, command, name));
    }

    using live_namespaces::start_capture;

    // trawl on vB with the options, once it is listening.
    std::unique_ptr<fed_run> start_capture(const std::vector<std::string>& options)
    {
        return start_capture(second_ns, "vB", options);
    }
};

// One namespace holding the veth pair vA-vB with both ends up.
struct veth_pair_test : live_namespaces {
    std::string name_space;

    explicit veth_pair_test(const std::string& prefix) : name_space(prefix + std::to_string(getpid())) {}

    void SetUp() override
    {
        live_namespaces::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        add_namespace(name_space);
        if (HasFatalFailure())
            return;
        run_ip({
            {"-n", name_space, "link", "add", "vA", "type", "veth", "peer", "name", "vB"},
            {"-n", name_space, "link", "set", "vA", "up"},
            {"-n", name_space, "link", "set", "vB", "up"},
        });
    }

    using live_namespaces::in_namespace;

    // The arguments to ip that run trawl inside the namespace.
    std::vector<std::string> in_namespace(const std::vector<std::string>& trawl_args) const
    {
        std::vector<std::string> command = {TRAWL_BINARY};
        command.insert(command.end(), trawl_args.begin(), trawl_args.end());
        return in_namespace(name_space, command);
    }
};

} // namespace driver_test
