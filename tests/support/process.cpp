#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace process_test
{

void exec_program(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

result run(const std::string& program, const std::vector<std::string>& args, const run_options& opts)
{
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        if (opts.stdout_closed) {
            close(1);
        } else if (!opts.stdout_path.empty()) {
            int fd = open(opts.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                _exit(127);
            dup2(fd, 1);
        } else {
            dup2(out[1], 1);
        }
        dup2(err[1], 2);
        exec_program(program, args);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    result r;
    size_t written = 0;
    int in_fd = in[1];
    if (opts.stdin_text.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    while (out_open || err_open || in_fd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (out_open)
            fds[n++] = {out[0], POLLIN, 0};
        if (err_open)
            fds[n++] = {err[0], POLLIN, 0};
        if (in_fd >= 0)
            fds[n++] = {in_fd, POLLOUT, 0};
        if (poll(fds, n, -1) < 0)
            break;
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == in_fd) {
                ssize_t w = write(in_fd, opts.stdin_text.data() + written, opts.stdin_text.size() - written);
                if (w > 0)
                    written += static_cast<size_t>(w);
                if (w <= 0 || written == opts.stdin_text.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buffer[4096];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            bool is_out = fds[i].fd == out[0];
            if (got <= 0) {
                (is_out ? out_open : err_open) = false;
                continue;
            }
            (is_out ? r.out : r.err).append(buffer, static_cast<size_t>(got));
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

namespace
{

// What the tests run, and the package that brings it; .ci/run installs them all.
struct program_package {
    const char* program;
    const char* package;
};

constexpr program_package program_packages[] = {
    {"babeld", "babeld"},
    {"bfdd", "frr"},
    {"bird", "bird2"},
    {"busybox", "busybox"},
    {"charon", "strongswan-charon"},
    {"chronyd", "chrony"},
    {"curl", "curl"},
    {"dhclient", "isc-dhcp-client"},
    {"dig", "bind9-dnsutils"},
    {"dnsmasq", "dnsmasq-base"},
    {"ip", "iproute2"},
    {"iptables", "iptables"},
    {"isisd", "frr"},
    {"keepalived", "keepalived"},
    {"ldpd", "frr"},
    {"lldpd", "lldpd"},
    {"logger", "bsdutils"},
    {"mount", "mount"},
    {"nft", "nftables"},
    {"pimd", "frr"},
    {"ptp4l", "linuxptp"},
    {"redis-cli", "redis-tools"},
    {"redis-server", "redis-server"},
    {"rtrdump", "stayrtr"},
    {"snmpd", "snmpd"},
    {"snmpget", "snmp"},
    {"snmptrap", "snmp"},
    {"ss", "iproute2"},
    {"stayrtr", "stayrtr"},
    {"swanctl", "strongswan-swanctl"},
    {"sysctl", "procps"},
    {"timeout", "coreutils"},
    {"unshare", "util-linux"},
    {"vblade", "vblade"},
    {"vtysh", "frr"},
    {"zebra", "frr"},
};

} // namespace

std::string not_installed(const std::string& program)
{
    std::string name = program.substr(program.rfind('/') + 1);
    for (const program_package& p : program_packages)
        if (name == p.program)
            return name + " is not installed (Debian package " + p.package + ")";
    return name + " is not installed";
}

std::string root_unavailable(const std::string& need)
{
    if (geteuid() != 0)
        return need;
    if (getenv("TRAWL_TEST_WITHOUT_ROOT") != nullptr)
        return need + ": ctest runs this test without the label root, which tests/CMakeLists.txt gives";
    return "";
}

result run_trawl(const std::vector<std::string>& args, const run_options& opts)
{
    return run(TRAWL_BINARY, args, opts);
}

std::string temporary_directory()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/trawl-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return std::string(name.data());
}

} // namespace process_test
