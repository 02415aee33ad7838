// Descriptors the driver keeps open must not leak into programs it starts.
#include "tests/driver/fed_run.h"

#include <dirent.h>

#include <fstream>

namespace
{

using namespace driver_test;

// The descriptors above the standard streams with their open flags.
std::vector<std::pair<int, unsigned long>> open_descriptors(pid_t pid)
{
    std::vector<std::pair<int, unsigned long>> found;
    std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return found;
    while (dirent* entry = readdir(dir)) {
        int fd = atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd <= 2)
            continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry->d_name);
        std::string key;
        unsigned long flags = 0;
        while (info >> key)
            if (key == "flags:") {
                info >> std::oct >> flags;
                break;
            }
        found.emplace_back(fd, flags);
    }
    closedir(dir);
    return found;
}

TEST(DriverDescriptors, EverythingTheRunKeepsOpenIsCloseOnExec)
{
    workspace ws;
    signal(SIGPIPE, SIG_IGN);
    std::string filter = ws.text("filter", "udp\n");
    // The list stays open while the capture named "-" is read from the pipe.
    std::string list = ws.text("list", "-\n");
    fed_run run({"-l", "-n", "-F", filter, "-V", list}, false);
    run.feed(frames::concat({file_header(), one_record(1)}));
    ASSERT_TRUE(run.read_until(udp_line(1)));
    auto descriptors = open_descriptors(run.pid);
    EXPECT_FALSE(descriptors.empty());
    for (const auto& [fd, flags] : descriptors)
        EXPECT_NE(flags & O_CLOEXEC, 0u) << "descriptor " << fd << " flags " << std::oct << flags;
    run.close_input();
    ASSERT_TRUE(run.read_until(""));
    EXPECT_EQ(run.wait_status(), 0);
}

} // namespace
