// trawl run with its standard input fed piece by piece by the test.
#pragma once

#include "tests/driver/driver_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>

namespace driver_test {

// trawl reading a capture from a pipe that the test feeds piece by piece.
struct fed_run {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    std::string out;

    fed_run(const std::vector<std::string>& args, bool ignore_hangup)
    {
        int in[2], out_pipe[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        pid = fork();
        if (pid == 0) {
            signal(SIGHUP, ignore_hangup ? SIG_IGN : SIG_DFL);
            signal(SIGPIPE, SIG_DFL);
            dup2(in[0], 0);
            dup2(out_pipe[1], 1);
            int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
            dup2(null, 2);
            // Only what trawl opens itself stays above the standard streams.
            close_range(3, ~0u, 0);
            std::vector<char*> argv{const_cast<char*>(TRAWL_BINARY)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(TRAWL_BINARY, argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out_pipe[1]);
        input = in[1];
        output = out_pipe[0];
    }

    ~fed_run()
    {
        if (input >= 0)
            close(input);
        if (output >= 0)
            close(output);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    void feed(const frames::bytes& bytes) const
    {
        ASSERT_EQ(write(input, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    void close_input()
    {
        close(input);
        input = -1;
    }

    // Reads standard output until it holds `wanted` or, with an empty
    // `wanted`, until it ends. False when that takes more than ten seconds.
    bool read_until(const std::string& wanted)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (wanted.empty() || out.find(wanted) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p = {output, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[4096];
            ssize_t got = read(output, buffer, sizeof buffer);
            if (got <= 0)
                return wanted.empty();
            out.append(buffer, static_cast<size_t>(got));
        }
        return true;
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
