// trawl run with its standard input fed piece by piece by the test, and its
// output read while it runs.
#pragma once

#include "tests/driver/driver_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

namespace driver_test
{

// Waits, a bounded while, for a state of the running trawl.
inline bool wait_until(const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The process waits in the system call with this number.
inline bool waits_in(pid_t pid, long call)
{
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return static_cast<bool>(syscall >> number) && number == call;
}

// The signal has been taken from the process's pending ones: its handler ran.
inline bool delivered(pid_t pid, int signal_number)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
            if ((std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1) & 1) != 0)
                return false;
    return true;
}

// Signals the process once it waits to write.
inline bool stop_while_writing(pid_t pid, int stop)
{
    if (!wait_until([&] { return waits_in(pid, SYS_write); }))
        return false;
    kill(pid, stop);
    return true;
}

// The process has taken the signal and waits to write again.
inline bool writes_on_after(pid_t pid, int stop)
{
    return wait_until([&] { return delivered(pid, stop) && waits_in(pid, SYS_write); });
}

struct fed_run {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    int error = -1;
    std::string out;
    std::string err;

    // `nonblocking_input`: trawl's standard input is left non-blocking, as a
    // careless parent may leave it.
    fed_run(const std::vector<std::string>& args, bool ignore_hangup, bool nonblocking_input = false)
        : fed_run(TRAWL_BINARY, args, ignore_hangup, nonblocking_input)
    {
    }

    fed_run(const std::string& program, const std::vector<std::string>& args, bool ignore_hangup,
            bool nonblocking_input = false)
    {
        int in[2], out_pipe[2], err_pipe[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        if (nonblocking_input && fcntl(in[0], F_SETFL, O_NONBLOCK) != 0)
            throw std::runtime_error("fcntl failed");
        pid = fork();
        if (pid == 0) {
            signal(SIGHUP, ignore_hangup ? SIG_IGN : SIG_DFL);
            signal(SIGPIPE, SIG_DFL);
            dup2(in[0], 0);
            dup2(out_pipe[1], 1);
            dup2(err_pipe[1], 2);
            // Only what trawl opens itself stays above the standard streams.
            close_range(3, ~0u, 0);
            process_test::exec_program(program, args);
        }
        close(in[0]);
        close(out_pipe[1]);
        close(err_pipe[1]);
        input = in[1];
        output = out_pipe[0];
        error = err_pipe[0];
    }

    ~fed_run()
    {
        for (int fd : {input, output, error})
            if (fd >= 0)
                close(fd);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    void feed(const frames::bytes& bytes) const
    {
        ASSERT_EQ(write(input, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Bytes fed that trawl has not read yet.
    int unread() const
    {
        int count = 0;
        return ioctl(input, FIONREAD, &count) == 0 ? count : -1;
    }

    void close_input()
    {
        close(input);
        input = -1;
    }

    // Reads both streams until done() holds, or, without done, until both
    // end. False when that takes more than 30 seconds: a bound for a hung
    // run, loose enough for a loaded machine.
    bool wait_for(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            if (done && done())
                return true;
            if (output < 0 && error < 0)
                return !done;
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd fds[2];
            int n = 0;
            if (output >= 0)
                fds[n++] = {output, POLLIN, 0};
            if (error >= 0)
                fds[n++] = {error, POLLIN, 0};
            if (poll(fds, n, static_cast<int>(left.count())) <= 0)
                continue;
            for (int i = 0; i < n; ++i) {
                if (fds[i].revents == 0)
                    continue;
                bool is_out = fds[i].fd == output;
                char buffer[4096];
                ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
                if (got <= 0) {
                    close(fds[i].fd);
                    (is_out ? output : error) = -1;
                    continue;
                }
                (is_out ? out : err).append(buffer, static_cast<size_t>(got));
            }
        }
    }

    // Standard output holds `wanted`; an empty `wanted` waits for the end.
    bool read_until(const std::string& wanted)
    {
        if (wanted.empty())
            return wait_for(nullptr);
        return wait_for([&] { return out.find(wanted) != std::string::npos; });
    }

    bool read_error_until(const std::string& wanted)
    {
        return wait_for([&] { return err.find(wanted) != std::string::npos; });
    }

    // The status of a run that ends by itself within the bound of
    // wait_until, its standard output left unread meanwhile; -1 when it does
    // not end.
    int status_without_reading()
    {
        int status = 0;
        if (!wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    int wait_status()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

inline frames::bytes file_header()
{
    return frames::pcap_file({});
}

inline frames::bytes one_record(int second)
{
    frames::bytes file = frames::pcap_file({{udp_frame(), second}});
    return frames::bytes(file.begin() + 24, file.end());
}

} // namespace driver_test
