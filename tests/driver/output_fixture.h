// Reading back the capture files a run wrote.
#pragma once

#include "tests/driver/driver_fixture.h"

#include "capture/pcap.h"

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace driver_test
{

// The seconds of every record in a capture file, in file order.
inline std::vector<int64_t> record_seconds(const std::string& path)
{
    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_t* handle = pcap_open_savefile(path.c_str(), errbuf);
    EXPECT_NE(handle, nullptr) << errbuf;
    std::vector<int64_t> seconds;
    if (handle == nullptr)
        return seconds;
    auto collect = [](void* user, const pcap_packet_header* header, const uint8_t*) {
        static_cast<std::vector<int64_t>*>(user)->push_back(header->seconds);
    };
    EXPECT_EQ(pcap_loop(handle, -1, collect, &seconds), 0);
    pcap_close(handle);
    return seconds;
}

inline std::vector<std::string> file_names(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr)
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    if (dir != nullptr)
        closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

using file_contents = std::map<std::string, std::vector<int64_t>>;

// Each file of the directory with the seconds of its records.
inline file_contents directory_contents(const std::string& directory)
{
    file_contents contents;
    for (const std::string& name : file_names(directory))
        contents[name] = record_seconds(directory + "/" + name);
    return contents;
}

inline long file_size(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

// Polls until `done` holds; false after thirty seconds, a bound that holds
// on a loaded two-core machine running the sanitized build.
inline bool eventually(const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace driver_test
