// The filter text, its compilation, -d and -F.
#include "tests/driver/driver_fixture.h"

#include "driver/driver.h"

#include "capture/filter/filter.h"

#include <cstdlib>

namespace
{

using namespace driver_test;
using process_test::run_trawl;

// What the compiler says about an expression on an Ethernet handle.
std::string compile_failure(const char* expression)
{
    pcap_t* handle = pcap_open_dead(DLT_EN10MB, 262144);
    filter_program program = {0, nullptr};
    EXPECT_EQ(pcap_compile(handle, &program, expression, 1, 0), -1);
    std::string text = pcap_error_text(handle);
    pcap_close(handle);
    return text;
}

// UDP, TCP, UDP at seconds 1, 2, 3.
std::string mixed_file(const workspace& ws)
{
    return ws.capture("mixed.pcap", {{udp_frame(), 1}, {tcp_frame(), 2}, {udp_frame(), 3}});
}

TEST(DriverFilter, ExpressionFromTheTrailingWords)
{
    workspace ws;
    std::string file = mixed_file(ws);
    expect_result(run_trawl({"-n", "-r", file, "udp"}), udp_line(1) + udp_line(3), ethernet_banner(file), 0);
    // Words are joined by blanks, and options may follow them.
    expect_result(run_trawl({"-r", file, "ip", "and", "not", "tcp", "-n"}), udp_line(1) + udp_line(3),
                  ethernet_banner(file), 0);
    expect_result(run_trawl({"-n", "-O", "-r", file, "udp"}), udp_line(1) + udp_line(3), ethernet_banner(file), 0);
}

TEST(DriverFilter, ABadExpressionStopsBeforeAnyPacket)
{
    workspace ws;
    std::string file = mixed_file(ws);
    expect_result(run_trawl({"-n", "-r", file, "udp", "and"}), "",
                  ethernet_banner(file) + "trawl: " + compile_failure("udp and") + "\n", 1);
}

TEST(DriverFilter, FilterFileWithComments)
{
    workspace ws;
    std::string file = mixed_file(ws);
    std::string filter = ws.text("filter", "# only datagrams\nudp # and nothing else\n# tcp\n");
    // The words after the options are ignored when -F is given.
    expect_result(run_trawl({"-n", "-F", filter, "-r", file, "tcp"}), udp_line(1) + udp_line(3), ethernet_banner(file),
                  0);
    std::string empty = ws.text("empty", "");
    std::string everything = run_trawl({"-n", "-r", file}).out;
    EXPECT_EQ(everything.find(udp_line(3)), everything.size() - udp_line(3).size());
    expect_result(run_trawl({"-n", "-F", empty, "-r", file}), everything, ethernet_banner(file), 0);
}

TEST(DriverFilter, FilterFileFromAPipe)
{
    workspace ws;
    std::string file = mixed_file(ws);
    std::string text = "#comment\n" + std::string(10000, ' ') + "\nudp\n";
    expect_result(run_trawl({"-n", "-F", "/dev/stdin", "-r", file}, {.stdin_text = text}), udp_line(1) + udp_line(3),
                  ethernet_banner(file), 0);
}

// The -F file is read before any source is announced, and a file that
// cannot be opened or read is reported as one of -r or -V would be.
TEST(DriverFilter, FilterFileProblems)
{
    workspace ws;
    std::string file = mixed_file(ws);
    std::string list = ws.text("list", file + "\n");
    std::string missing = ws.path("missing");
    std::string with_nul = ws.path("nul");
    frames::write_file(with_nul, frames::concat({frames::text("udp"), {0}, frames::text(" or tcp\n")}));
    const std::pair<std::string, std::string> cases[] = {
        {missing, missing + ": No such file or directory"},
        {ws.directory, ws.directory + ": Is a directory"},
        {with_nul, with_nul + " contains a NUL byte"},
    };
    for (const auto& [filter_file, message] : cases) {
        SCOPED_TRACE(filter_file);
        expect_result(run_trawl({"-F", filter_file, "-r", file}), "", "trawl: " + message + "\n", 1);
        expect_result(run_trawl({"-F", filter_file, "-V", list}), "", "trawl: " + message + "\n", 1);
        expect_result(run_trawl({"-d", "-F", filter_file}), "", "trawl: " + message + "\n", 1);
    }
}

TEST(DriverFilter, ProgramDumpsInThreeForms)
{
    const std::string accept_all_text = "(000) ret      #262144\n";
    expect_result(run_trawl({"-d"}), accept_all_text, "Warning: assuming Ethernet\n", 0);
    expect_result(run_trawl({"-dd"}), "{ 0x6, 0, 0, 0x00040000 },\n", "Warning: assuming Ethernet\n", 0);
    expect_result(run_trawl({"-ddd"}), "1\n6 0 0 262144\n", "Warning: assuming Ethernet\n", 0);
    expect_result(run_trawl({"-dddd", "-s", "100"}), "1\n6 0 0 100\n", "Warning: assuming Ethernet\n", 0);

    const std::string ip_text = "(000) ldh      [12]\n"
                                "(001) jeq      #0x800           jt 2\tjf 3\n"
                                "(002) ret      #262144\n"
                                "(003) ret      #0\n";
    expect_result(run_trawl({"-d", "ip"}), ip_text, "Warning: assuming Ethernet\n", 0);
    expect_result(run_trawl({"-dd", "-y", "EN10MB", "ip"}),
                  "{ 0x28, 0, 0, 0x0000000c },\n{ 0x15, 0, 1, 0x00000800 },\n"
                  "{ 0x6, 0, 0, 0x00040000 },\n{ 0x6, 0, 0, 0x00000000 },\n",
                  "", 0);
    // A capture file gives its own link type.
    workspace ws;
    std::string file = ws.three_udp();
    expect_result(run_trawl({"-d", "-r", file, "ip"}), ip_text, ethernet_banner(file), 0);
    expect_result(run_trawl({"-d", "udp", "and"}), "",
                  "Warning: assuming Ethernet\ntrawl: " + compile_failure("udp and") + "\n", 1);
}

TEST(DriverFilter, JoinedWords)
{
    char first[] = "udp";
    char second[] = "and";
    char third[] = "";
    char fourth[] = "port 53";
    char* words[] = {first, second, third, fourth};
    char* text = copy_argv(words, 4);
    EXPECT_STREQ(text, "udp and  port 53");
    free(text);
    EXPECT_EQ(copy_argv(words, 0), nullptr);
}

TEST(DriverFilter, CommentsBecomeBlanks)
{
    workspace ws;
    std::string path = ws.text("filter", "a#b\nc #d#e\n#\n\nf#");
    char* text = read_filter_file(path.c_str());
    EXPECT_STREQ(text, "a  \nc     \n \n\nf ");
    free(text);
}

} // namespace
