// -Z: giving up root for a named user, and the user database behind it.
#include "tests/driver/driver_fixture.h"

#include "driver/driver.h"
#include "driver/user_database.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace driver_test;
using process_test::run_trawl;

// Every folder above path must let others through, or the unprivileged user
// could not open anything there whatever the file's own mode.
bool others_can_reach(const std::string& path)
{
    std::string at = path;
    while (!at.empty() && at != "/") {
        struct stat status;
        if (stat(at.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0)
            return false;
        at = at.substr(0, at.find_last_of('/'));
    }
    return true;
}

struct DriverPrivileges : ::testing::Test {
    workspace ws;
    std::string first;
    std::string second;
    std::string list;

    void SetUp() override
    {
        std::string no_root = process_test::root_unavailable("-Z only acts when run as root");
        if (!no_root.empty())
            GTEST_SKIP() << no_root;
        user_entry nobody;
        if (!find_user("nobody", &nobody))
            GTEST_SKIP() << "this system has no user nobody";
        ASSERT_EQ(chmod(ws.directory.c_str(), 0755), 0);
        if (!others_can_reach(ws.directory))
            GTEST_SKIP() << ws.directory << " is not reachable by other users";
        first = ws.capture("a.pcap", {{udp_frame(), 1}});
        second = ws.capture("b.pcap", {{udp_frame(), 2}});
        ASSERT_EQ(chmod(first.c_str(), 0644), 0);
        list = ws.text("list", first + "\n" + second + "\n");
    }
};

// The second file of a -V list is opened after privileges are given up: a
// file that only root may read shows who the process now is.
TEST_F(DriverPrivileges, LaterListFilesAreOpenedAsTheNamedUser)
{
    ASSERT_EQ(chmod(second.c_str(), 0644), 0);
    expect_result(run_trawl({"-n", "-Z", "nobody", "-V", list}), udp_line(1) + udp_line(2),
                  ethernet_banner(first) + "dropped privs to nobody\n" + ethernet_banner(second), 0);

    ASSERT_EQ(chmod(second.c_str(), 0600), 0);
    result got = run_trawl({"-n", "--relinquish-privileges", "nobody", "-V", list});
    EXPECT_EQ(got.out, udp_line(1));
    std::string expected_start = ethernet_banner(first) + "dropped privs to nobody\ntrawl: ";
    EXPECT_EQ(got.err.substr(0, expected_start.size()), expected_start);
    EXPECT_NE(got.err.find("Permission denied"), std::string::npos) << got.err;
    EXPECT_EQ(got.status, 1);

    // Without -Z, root reads it.
    expect_result(run_trawl({"-n", "-V", list}), udp_line(1) + udp_line(2),
                  ethernet_banner(first) + ethernet_banner(second), 0);
}

TEST_F(DriverPrivileges, UnknownUsersStopTheRunBeforeAnyPacket)
{
    expect_result(run_trawl({"-n", "-Z", "no-such-user-here", "-r", first}), "",
                  ethernet_banner(first) + "trawl: Couldn't find user 'no-such-user-here'\n", 1);
    std::string long_name(40, 'u');
    expect_result(run_trawl({"-n", "-Z", long_name, "-r", first}), "",
                  ethernet_banner(first) + "trawl: Couldn't find user '" + std::string(32, 'u') + "'\n", 1);
}

TEST_F(DriverPrivileges, ProgramDumpEndsTheRunBeforePrivilegesAreGivenUp)
{
    expect_result(run_trawl({"-ddd", "-Z", "nobody"}), "1\n6 0 0 262144\n", "Warning: assuming Ethernet\n", 0);
}

struct DriverUserDatabase : ::testing::Test {
    workspace ws;
    const char* saved_passwd = passwd_database_path;
    const char* saved_group = group_database_path;
    std::string passwd_path;
    std::string group_path;

    void SetUp() override
    {
        passwd_path = ws.text("passwd", "# local users\n"
                                        "root:x:0:0:root:/root:/bin/sh\n"
                                        "broken:x:abc:1::/:/bin/sh\n"
                                        "short:x:5\n"
                                        "alice:x:1000:100:Alice:/home/alice:/bin/sh\n"
                                        "alice:x:2000:200:second entry:/:/bin/sh\n"
                                        "bob:x:4294967295:7::/:/bin/sh");
        group_path = ws.text("group", "users:x:100:\n"
                                      "wheel:x:10:root,alice\n"
                                      "audio:x:29:bob,alice,carol\n"
                                      "video:x:44:malice,alice2\n"
                                      "again:x:100:alice\n"
                                      "odd:x:xx:alice\n");
        passwd_database_path = passwd_path.c_str();
        group_database_path = group_path.c_str();
    }
    void TearDown() override
    {
        passwd_database_path = saved_passwd;
        group_database_path = saved_group;
    }
};

TEST_F(DriverUserDatabase, UsersAreFoundByExactName)
{
    user_entry entry;
    ASSERT_TRUE(find_user("alice", &entry));
    EXPECT_EQ(entry.uid, 1000u);
    EXPECT_EQ(entry.gid, 100u);
    ASSERT_TRUE(find_user("bob", &entry));
    EXPECT_EQ(entry.uid, 4294967295u);
    EXPECT_FALSE(find_user("ali", &entry));
    EXPECT_FALSE(find_user("broken", &entry));
    EXPECT_FALSE(find_user("short", &entry));
    EXPECT_FALSE(find_user("# local users", &entry));
}

TEST_F(DriverUserDatabase, GroupsAreThePrimaryAndEveryMembership)
{
    std::vector<gid_t> groups;
    ASSERT_TRUE(user_groups("alice", 100, &groups));
    EXPECT_EQ(groups, (std::vector<gid_t>{100, 10, 29}));
    ASSERT_TRUE(user_groups("carol", 50, &groups));
    EXPECT_EQ(groups, (std::vector<gid_t>{50, 29}));

    group_database_path = "/nonexistent/group";
    EXPECT_FALSE(user_groups("alice", 100, &groups));
}

} // namespace
