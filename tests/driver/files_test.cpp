// Reading capture files: -r, -V lists, counts and the end of the run.
#include "tests/driver/driver_fixture.h"

#include "driver/driver.h"

namespace
{

using namespace driver_test;
using process_test::run_trawl;

// The message the capture library gives for a file it cannot open.
std::string open_failure(const std::string& path)
{
    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_t* handle = pcap_open_savefile(path.c_str(), errbuf);
    EXPECT_EQ(handle, nullptr);
    if (handle != nullptr)
        pcap_close(handle);
    return errbuf;
}

std::string user0_banner(const std::string& path)
{
    return "reading from file " + path + ", link-type 147, snapshot length 262144\n";
}

TEST(DriverFiles, ReadsAFileAndPrintsEveryPacket)
{
    workspace ws;
    std::string file = ws.three_udp();
    expect_result(run_trawl({"-n", "-r", file}), udp_line(1) + udp_line(2) + udp_line(3), ethernet_banner(file), 0);
    expect_result(run_trawl({"-n", "-#", "-r", file}),
                  "    1  " + udp_line(1) + "    2  " + udp_line(2) + "    3  " + udp_line(3), ethernet_banner(file),
                  0);
}

TEST(DriverFiles, StandardInputIsAFileNamedDash)
{
    workspace ws;
    frames::bytes content = frames::pcap_file({{udp_frame(), 1}, {udp_frame(), 2}});
    result got = run_trawl({"-n", "-r", "-"}, {.stdin_text = std::string(content.begin(), content.end())});
    expect_result(got, udp_line(1) + udp_line(2), ethernet_banner("-"), 0);
}

TEST(DriverFiles, CountLimitsThePacketsOfAFile)
{
    workspace ws;
    std::string file = ws.three_udp();
    expect_result(run_trawl({"-n", "-c", "2", "-r", file}), udp_line(1) + udp_line(2), ethernet_banner(file), 0);
    // More than the file holds: the end of the file ends the run normally.
    expect_result(run_trawl({"-n", "-c", "5", "-r", file}), udp_line(1) + udp_line(2) + udp_line(3),
                  ethernet_banner(file), 0);
}

TEST(DriverFiles, CountOnlyPrintsTheTotal)
{
    workspace ws;
    std::string file = ws.three_udp();
    expect_result(run_trawl({"--count", "-r", file}), "3 packets\n", ethernet_banner(file), 0);
    expect_result(run_trawl({"--count", "-c", "1", "-r", file}), "1 packet\n", ethernet_banner(file), 0);
    std::string empty = ws.capture("empty.pcap", {});
    expect_result(run_trawl({"--count", "-r", empty}), "0 packets\n", ethernet_banner(empty), 0);
}

TEST(DriverFiles, FilesThatCannotBeRead)
{
    workspace ws;
    std::string missing = ws.path("missing.pcap");
    expect_result(run_trawl({"-r", missing}), "", "trawl: " + open_failure(missing) + "\n", 1);
    std::string junk = ws.text("junk.pcap", "this is not a capture file at all");
    expect_result(run_trawl({"-r", junk}), "", "trawl: " + open_failure(junk) + "\n", 1);
}

TEST(DriverFiles, AReadErrorEndsTheLoopWithStatusOne)
{
    workspace ws;
    frames::bytes content = frames::pcap_file({{udp_frame(), 1}, {udp_frame(), 2}});
    content.resize(content.size() - 10);
    std::string file = ws.path("cut.pcap");
    frames::write_file(file, content);
    result got = run_trawl({"-n", "-r", file});
    EXPECT_EQ(got.out, udp_line(1));
    EXPECT_EQ(got.err.rfind(ethernet_banner(file) + "trawl: pcap_loop: ", 0), 0u) << got.err;
    EXPECT_EQ(got.status, 1);
}

TEST(DriverFiles, ListOfFilesWithAChangeOfLinkType)
{
    workspace ws;
    std::string first = ws.capture("a.pcap", {{udp_frame(), 1}});
    std::string second = ws.capture("b.pcap", {{udp_frame(), 2}});
    std::string third = ws.capture("c.pcap", {{frames::from_hex("0102"), 3}}, {.link_type = 147});
    std::string list = ws.text("list", first + "\n" + second + "\n" + third + "\n");
    // The third file is printed by the printer of its own link type.
    expect_result(run_trawl({"-n", "-V", list}),
                  udp_line(1) + udp_line(2) + "00:00:03.000000 UNSUPPORTED\n\t0x0000:  0102" + std::string(37, ' ') +
                      "..\n",
                  ethernet_banner(first) + ethernet_banner(second) + user0_banner(third), 0);
}

TEST(DriverFiles, ListRecompilesTheFilterForANewLinkType)
{
    workspace ws;
    std::string ethernet = ws.capture("eth.pcap", {{udp_frame(), 1}, {tcp_frame(), 2}, {udp_frame(), 3}});
    std::string raw = ws.capture("raw.pcap", {{udp_packet(), 4}, {tcp_packet(), 5}}, {.link_type = 228});
    std::string list = ws.text("list", ethernet + "\n" + raw + "\n");
    result got = run_trawl({"--count", "-V", list, "udp"});
    expect_result(got, "3 packets\n",
                  ethernet_banner(ethernet) + "reading from file " + raw +
                      ", link-type IPV4 (Raw IPv4), snapshot length 262144\n",
                  0);
}

TEST(DriverFiles, EveryListFileKeepsTheRequestedPrecision)
{
    workspace ws;
    std::string first = ws.capture("a.pcap", {{udp_frame(), 1, 5}});
    std::string second = ws.capture("b.pcap", {{udp_frame(), 2, 7}});
    std::string list = ws.text("list", first + "\n" + second + "\n");
    expect_result(run_trawl({"-n", "--nano", "-V", list}), udp_line(1, "000005000") + udp_line(2, "000007000"),
                  ethernet_banner(first) + ethernet_banner(second), 0);
}

TEST(DriverFiles, ListFromStandardInputWithoutAFinalNewline)
{
    workspace ws;
    std::string first = ws.capture("a.pcap", {{udp_frame(), 1}});
    std::string second = ws.capture("b.pcap", {{udp_frame(), 2}});
    result got = run_trawl({"-n", "-V", "-"}, {.stdin_text = first + "\n" + second});
    expect_result(got, udp_line(1) + udp_line(2), ethernet_banner(first) + ethernet_banner(second), 0);
}

TEST(DriverFiles, ListProblems)
{
    workspace ws;
    std::string good = ws.capture("a.pcap", {{udp_frame(), 1}});
    expect_result(run_trawl({"-V", ws.path("nolist")}), "", "trawl: Unable to open file: No such file or directory\n",
                  1);
    std::string empty = ws.text("empty", "");
    expect_result(run_trawl({"-V", empty}), "", "trawl: Nothing in " + empty + "\n", 1);

    std::string missing = ws.path("missing.pcap");
    std::string list = ws.text("list", good + "\n" + missing + "\n");
    expect_result(run_trawl({"-n", "-V", list}), udp_line(1),
                  ethernet_banner(good) + "trawl: " + open_failure(missing) + "\n", 1);

    // A name longer than the line buffer is refused, not split into two names.
    std::string long_name(5000, 'x');
    std::string overlong = ws.text("overlong", good + "\n" + long_name + "\n");
    expect_result(run_trawl({"-n", "-V", overlong}), udp_line(1),
                  ethernet_banner(good) + "trawl: file name in " + overlong + " is longer than 4095 characters\n", 1);
}

TEST(DriverFiles, AnErrorInAnyListFileGivesStatusOne)
{
    workspace ws;
    frames::bytes content = frames::pcap_file({{udp_frame(), 1}, {udp_frame(), 2}});
    content.resize(content.size() - 10);
    std::string cut = ws.path("cut.pcap");
    frames::write_file(cut, content);
    std::string good = ws.capture("good.pcap", {{udp_frame(), 3}});
    std::string list = ws.text("list", cut + "\n" + good + "\n");
    result got = run_trawl({"-n", "-V", list});
    EXPECT_EQ(got.out, udp_line(1) + udp_line(3));
    EXPECT_NE(got.err.find("trawl: pcap_loop: "), std::string::npos) << got.err;
    EXPECT_NE(got.err.find(ethernet_banner(good)), std::string::npos) << got.err;
    EXPECT_EQ(got.status, 1);
}

TEST(DriverFiles, ListLineReader)
{
    workspace ws;
    std::string path = ws.text("names", "first\n\nthird");
    FILE* stream = fopen(path.c_str(), "re");
    ASSERT_NE(stream, nullptr);
    char buffer[16];
    EXPECT_STREQ(read_next_file_name(stream, buffer, sizeof buffer, "names"), "first");
    EXPECT_STREQ(read_next_file_name(stream, buffer, sizeof buffer, "names"), "");
    EXPECT_STREQ(read_next_file_name(stream, buffer, sizeof buffer, "names"), "third");
    EXPECT_EQ(read_next_file_name(stream, buffer, sizeof buffer, "names"), nullptr);
    fclose(stream);

    // A name that exactly fills the buffer, with and without its newline.
    path = ws.text("exact", std::string(15, 'a') + "\n" + std::string(15, 'b'));
    stream = fopen(path.c_str(), "re");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::string(read_next_file_name(stream, buffer, sizeof buffer, "exact")), std::string(15, 'a'));
    EXPECT_EQ(std::string(read_next_file_name(stream, buffer, sizeof buffer, "exact")), std::string(15, 'b'));
    EXPECT_EQ(read_next_file_name(stream, buffer, sizeof buffer, "exact"), nullptr);
    fclose(stream);
}

} // namespace
