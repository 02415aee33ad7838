// frr routing daemons in network namespaces: each router gets a directory
// with its configuration files and sockets, and runs zebra and one protocol
// daemon as the user the package made.
#pragma once

#include "tests/driver/live_fixture.h"

#include <pwd.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>

namespace driver_test
{

inline constexpr const char* frr_zebra_path = "/usr/lib/frr/zebra";

inline void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

struct frr_routers : live_namespaces {
    std::string directory;
    std::vector<std::unique_ptr<server_process>> daemons;
    uid_t frr_uid = 0;
    gid_t frr_gid = 0;

    // The checks of live_namespaces, then the daemon's, then the namespaces;
    // the caller stops when the test is skipped or has failed. Skips unless
    // zebra and the daemon are installed; fails when frr came without its user.
    void set_up_routers(const char* daemon_path, std::initializer_list<std::string> name_spaces)
    {
        live_namespaces::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* path : {frr_zebra_path, daemon_path})
            if (access(path, X_OK) != 0)
                GTEST_SKIP() << process_test::not_installed(path);
        // The daemons run as the user the package made, not as root.
        const passwd* frr = getpwnam("frr");
        ASSERT_NE(frr, nullptr) << "frr is installed without its frr user";
        frr_uid = frr->pw_uid;
        frr_gid = frr->pw_gid;
        for (const std::string& ns : name_spaces) {
            add_namespace(ns);
            if (HasFatalFailure())
                return;
        }
    }

    void TearDown() override
    {
        // The daemons end before their namespaces go.
        daemons.clear();
        live_namespaces::TearDown();
        if (!directory.empty())
            process_test::run("/bin/rm", {"-rf", directory});
    }

    std::string router_directory(int n) const { return directory + "/r" + std::to_string(n); }

    // Router n's directory, with zebra's configuration and `name`.conf holding `config`.
    void write_router(int n, const std::string& name, const std::string& config)
    {
        if (directory.empty()) {
            directory = process_test::temporary_directory();
            ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
        }
        const std::string dir = router_directory(n);
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        write_text(dir + "/zebra.conf", "hostname r" + std::to_string(n) + "\n");
        write_text(dir + "/" + name + ".conf", config);
        ASSERT_EQ(chown(dir.c_str(), frr_uid, frr_gid), 0);
    }

    void start_daemon(const std::string& name_space, int n, const char* program, const std::string& name)
    {
        const std::string dir = router_directory(n);
        daemons.push_back(std::make_unique<server_process>(
            ip,
            in_namespace(name_space, {program, "-f", dir + "/" + name + ".conf", "-i", dir + "/" + name + ".pid", "-z",
                                      dir + "/zserv.api", "--vty_socket", dir, "-P", "0", "--log",
                                      "file:" + dir + "/" + name + ".log"}),
            dir + "/" + name + ".out"));
    }

    // zebra first: the daemon learns the interfaces and addresses from it.
    void start_router(const std::string& name_space, int n, const char* daemon_path, const std::string& name)
    {
        start_daemon(name_space, n, frr_zebra_path, "zebra");
        const std::string api = router_directory(n) + "/zserv.api";
        struct stat st {
        };
        for (int i = 0; i < 50 && stat(api.c_str(), &st) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(stat(api.c_str(), &st), 0) << "zebra of router " << n << " did not open its socket";
        start_daemon(name_space, n, daemon_path, name);
    }
};

// Waits, at most `tries` times ten seconds, until found() holds for every
// entry; names the entries it never held for.
template <typename Entry, typename Found, typename Name>
std::string missing_entries(fed_run& run, const std::vector<Entry>& wanted, Found found, Name name, int tries)
{
    auto all_found = [&] {
        for (const Entry& w : wanted)
            if (!found(w))
                return false;
        return true;
    };
    for (int i = 0; i < tries && !run.wait_for(all_found); ++i) {
    }
    std::string missing;
    for (const Entry& w : wanted)
        if (!found(w))
            missing += "[" + name(w) + "] ";
    return missing;
}

// Waits, at most 30 seconds, until every text has been printed; names the
// ones that never were.
inline std::string missing_from(fed_run& run, const std::vector<std::string>& wanted)
{
    return missing_entries(
        run, wanted, [&](const std::string& w) { return run.out.find(w) != std::string::npos; },
        [](const std::string& w) { return w; }, 3);
}

} // namespace driver_test
