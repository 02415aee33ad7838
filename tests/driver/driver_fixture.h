// Capture files and expected texts for the end-to-end driver tests.
#pragma once

#include "tests/support/frames.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace driver_test
{

using process_test::result;

// 192.0.2.1.1024 to 192.0.2.2.9999, five bytes of payload.
inline frames::bytes udp_packet()
{
    return frames::ipv4({}, frames::udp({.source_port = 1024, .destination_port = 9999}, frames::text("hello")));
}

inline frames::bytes tcp_packet()
{
    return frames::ipv4({.protocol = 6}, frames::tcp({.source_port = 1024, .destination_port = 9999}, {}));
}

inline frames::bytes udp_frame()
{
    return frames::ethernet({}, udp_packet());
}

inline frames::bytes tcp_frame()
{
    return frames::ethernet({}, tcp_packet());
}

// The line -n prints for udp_frame at the given second.
inline std::string udp_line(int second, const std::string& fraction = "000000")
{
    char stamp[32];
    snprintf(stamp, sizeof stamp, "00:00:%02d.%s", second, fraction.c_str());
    return std::string(stamp) + " IP 192.0.2.1.1024 > 192.0.2.2.9999: UDP, length 5\n";
}

inline std::string ethernet_banner(const std::string& path)
{
    return "reading from file " + path + ", link-type EN10MB (Ethernet), snapshot length 262144\n";
}

// A fresh directory that the tests fill with capture files.
struct workspace {
    std::string directory = process_test::temporary_directory();

    std::string path(const std::string& name) const { return directory + "/" + name; }

    std::string capture(const std::string& name, const std::vector<frames::record>& records,
                        const frames::pcap_file_fields& fields = {}) const
    {
        std::string file = path(name);
        frames::write_file(file, frames::pcap_file(records, fields));
        return file;
    }

    std::string text(const std::string& name, const std::string& content) const
    {
        std::string file = path(name);
        frames::write_file(file, frames::bytes(content.begin(), content.end()));
        return file;
    }

    // Three UDP frames at seconds 1, 2 and 3.
    std::string three_udp(const std::string& name = "three.pcap") const
    {
        return capture(name, {{udp_frame(), 1}, {udp_frame(), 2}, {udp_frame(), 3}});
    }
};

inline void expect_result(const result& got, const std::string& out, const std::string& err, int status)
{
    EXPECT_EQ(got.out, out);
    EXPECT_EQ(got.err, err);
    EXPECT_EQ(got.status, status);
}

} // namespace driver_test
