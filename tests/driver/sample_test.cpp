// The sample capture the README's first command prints.
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{

std::string sample_path(const std::string& name)
{
    return std::string(TRAWL_SOURCE_DIR) + "/samples/" + name;
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// samples/sample.txt is what a newcomer sees; regenerate both files with
// samples/make_sample.py and `trawl -n -r` when the decode changes on purpose.
TEST(SampleCapture, PrintsTheDecodeShownBesideIt)
{
    const std::string capture = sample_path("sample.pcap");
    const process_test::result plain = process_test::run_trawl({"-n", "-r", capture});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, read_text(sample_path("sample.txt")));
    EXPECT_EQ(plain.err, "reading from file " + capture + ", link-type EN10MB (Ethernet), snapshot length 262144\n");

    // Every packet is whole and every checksum right.
    const process_test::result verbose = process_test::run_trawl({"-n", "-vv", "-r", capture});
    EXPECT_EQ(verbose.status, 0);
    EXPECT_EQ(verbose.out.find("incorrect"), std::string::npos) << verbose.out;
    EXPECT_EQ(verbose.out.find("[|"), std::string::npos) << verbose.out;
    // NTP counts from 1900: the sample's clock reads 2027, not 1957.
    EXPECT_NE(verbose.out.find("Transmit Timestamp:   4007750400.250000000 (2027-01-01T00:00:00Z)"), std::string::npos)
        << verbose.out;
}

} // namespace
