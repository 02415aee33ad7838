// Real daemons in two network namespaces: a client in one, a server in the
// other, a veth pair between them, and trawl capturing on the server's end.
#pragma once

#include "tests/driver/live_fixture.h"

#include <memory>
#include <regex>
#include <thread>

namespace driver_test
{

inline constexpr const char* client_address = "192.0.2.1";
inline constexpr const char* server_address = "192.0.2.2";
inline constexpr const char* client_mac = "02:00:00:00:00:0a";

struct replacement {
    const char* pattern;
    const char* with;
};

// Ephemeral ports become PORT; each test adds what else varies from run to run.
inline std::string normalize(std::string text, const std::vector<replacement>& more = {})
{
    text = std::regex_replace(text, std::regex(R"((192\.0\.2\.[0-9]+)\.[0-9]{4,5}\b)"), "$1.PORT");
    for (const replacement& r : more)
        text = std::regex_replace(text, std::regex(r.pattern), r.with);
    return text;
}

// A client in the first namespace of the pair and a server in the second.
struct daemon_pair : namespace_pair {
    const char* timeout = nullptr;
    const std::string& client_ns = first_ns;
    const std::string& server_ns = second_ns;

    daemon_pair() : namespace_pair("trawl-daemon") {}

    void SetUp() override
    {
        namespace_pair::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        timeout = find_program({"/usr/bin/timeout", "/bin/timeout"});
        if (timeout == nullptr)
            GTEST_SKIP() << process_test::not_installed("timeout");
        make_pair({
            {"-n", client_ns, "link", "set", "vA", "address", client_mac},
            {"-n", client_ns, "addr", "add", std::string(client_address) + "/24", "dev", "vA"},
            {"-n", server_ns, "addr", "add", std::string(server_address) + "/24", "dev", "vB"},
            {"-n", client_ns, "link", "set", "lo", "up"},
            {"-n", server_ns, "link", "set", "lo", "up"},
        });
    }

    std::unique_ptr<server_process> start_server(const std::vector<std::string>& command, const std::string& name)
    {
        return make_daemon(server_ns, command, name);
    }

    // The server's socket is open before a client speaks, so no request
    // goes unanswered.
    bool wait_listening(const std::string& local, bool tcp)
    {
        const char* ss = find_program({"/usr/bin/ss", "/bin/ss", "/usr/sbin/ss", "/sbin/ss"});
        if (ss == nullptr)
            return false;
        for (int i = 0; i < 50; ++i) {
            process_test::result r =
                process_test::run(timeout, {"5", ip, "netns", "exec", server_ns, ss, "-H", tcp ? "-ltn" : "-lun"});
            if (r.out.find(local) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    process_test::result client(const std::vector<std::string>& command)
    {
        std::vector<std::string> args = {"10", ip};
        for (const std::string& a : in_namespace(client_ns, command))
            args.push_back(a);
        return process_test::run(timeout, args);
    }

    // What trawl printed once its count is reached.
    static std::string finish(fed_run& run)
    {
        if (!run.read_until("")) {
            ADD_FAILURE() << "trawl did not end; so far:\n" << run.out << run.err;
            return run.out;
        }
        EXPECT_EQ(run.wait_status(), 0) << run.err;
        return run.out;
    }
};

#define REQUIRE_PROGRAM(var, ...)                                                                                      \
    const char* var = find_program({__VA_ARGS__});                                                                     \
    if (var == nullptr)                                                                                                \
    GTEST_SKIP() << process_test::not_installed(*std::initializer_list<const char*>{__VA_ARGS__}.begin())

} // namespace driver_test
