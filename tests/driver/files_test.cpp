// Reading capture files: -r, -V lists, counts and the end of the run.
#include "tests/driver/driver_fixture.h"

#include "driver/driver.h"

#include <functional>

namespace
{

using namespace driver_test;
using process_test::run_trawl;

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

// pcapng blocks, little-endian: a section header, and an Ethernet interface.
frames::bytes pcapng_section_header()
{
    return frames::from_hex("0a0d0d0a 1c000000 4d3c2b1a 0100 0000 ffffffffffffffff 1c000000");
}

frames::bytes pcapng_interface(const char* link_type_hex = "0100")
{
    return frames::from_hex(std::string("01000000 14000000 ") + link_type_hex + " 0000 00000400 14000000");
}

frames::bytes le32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// An enhanced packet block at the given second, microsecond stamps.
frames::bytes pcapng_packet(uint32_t interface, const frames::bytes& data, uint32_t second)
{
    frames::bytes padded = data;
    padded.resize((data.size() + 3) & ~size_t{3});
    const auto size = static_cast<uint32_t>(data.size());
    const auto total = static_cast<uint32_t>(32 + padded.size());
    return frames::concat({le32(6), le32(total), le32(interface), le32(0), le32(second * 1000000), le32(size),
                           le32(size), padded, le32(total)});
}

// Every message about a file that cannot be read names the file once, also
// when the file goes bad after some of its packets.
TEST(DriverFiles, FilesThatCannotBeRead)
{
    workspace ws;
    const std::string frame_size = std::to_string(udp_frame().size());
    struct case_row {
        const char* what;
        std::function<std::string()> make; // the file's path
        std::string message;               // after "trawl: PATH: "
        int packets_before = 0;            // at seconds 2, 3, ...; any means the file opened
    };
    const std::vector<case_row> cases = {
        {"missing", [&] { return ws.path("missing.pcap"); }, "No such file or directory"},
        {"a directory",
         [&] {
             std::string dir = ws.path("dir");
             mkdir(dir.c_str(), 0700);
             return dir;
         },
         "Is a directory"},
        {"empty", [&] { return ws.text("empty.pcap", ""); },
         "truncated dump file; tried to read 4 file header bytes, only got 0"},
        {"three bytes", [&] { return ws.text("three.pcap", "abc"); },
         "truncated dump file; tried to read 4 file header bytes, only got 3"},
        {"a pcap header cut short",
         [&] { return ws.text("cut.pcap", std::string("\xd4\xc3\xb2\xa1\x02\x00\x04\x00", 8)); },
         "truncated dump file; tried to read 24 file header bytes, only got 4"},
        {"not a capture file", [&] { return ws.text("junk.pcap", "this is not a capture file at all"); },
         "unknown file format"},
        {"pcapng without an interface",
         [&] {
             std::string file = ws.path("bare.pcapng");
             frames::write_file(file, pcapng_section_header());
             return file;
         },
         "the capture file has no Interface Description Blocks"},
        {"a record cut short",
         [&] {
             frames::bytes content = frames::pcap_file({{udp_frame(), 2}, {udp_frame(), 3}});
             content.resize(content.size() - 10);
             std::string file = ws.path("cut-record.pcap");
             frames::write_file(file, content);
             return file;
         },
         "truncated dump file; tried to read " + frame_size + " captured bytes, only got " +
             std::to_string(udp_frame().size() - 10),
         1},
        {"a record header cut short",
         [&] {
             frames::bytes content = frames::pcap_file({{udp_frame(), 2}, {udp_frame(), 3}});
             content.resize(content.size() - udp_frame().size() - 8);
             std::string file = ws.path("cut-header.pcap");
             frames::write_file(file, content);
             return file;
         },
         "truncated dump file; tried to read 16 header bytes, only got 8", 1},
        {"pcapng packet of an undeclared interface",
         [&] {
             std::string file = ws.path("undeclared.pcapng");
             frames::write_file(file,
                                frames::concat({pcapng_section_header(), pcapng_interface(),
                                                pcapng_packet(0, udp_frame(), 2), pcapng_packet(1, udp_frame(), 3)}));
             return file;
         },
         "a packet arrived on interface 1, but there's no Interface Description Block for that interface", 1},
        {"pcapng interface of another link type",
         [&] {
             std::string file = ws.path("mixed.pcapng");
             frames::write_file(
                 file, frames::concat({pcapng_section_header(), pcapng_interface(), pcapng_packet(0, udp_frame(), 2),
                                       pcapng_packet(0, udp_frame(), 3), pcapng_interface("e400")}));
             return file;
         },
         "an interface has a type 228 different from the type of the first interface", 2},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE(row.what);
        std::string file = row.make();
        std::string expected = "trawl: " + file + ": " + row.message + "\n";
        std::string printed;
        for (int i = 0; i < row.packets_before; ++i)
            printed += udp_line(2 + i);
        if (row.packets_before > 0)
            expected = ethernet_banner(file) + expected;
        expect_result(run_trawl({"-n", "-r", file}), printed, expected, 1);
        // A bad file in a list: its message follows its own name, and the
        // packets of the files before it are still counted.
        std::string good = ws.capture("good.pcap", {{udp_frame(), 1}});
        std::string list = ws.text("list", good + "\n" + file + "\n");
        expect_result(run_trawl({"-n", "-V", list}), udp_line(1) + printed, ethernet_banner(good) + expected, 1);
        const int count = 1 + row.packets_before;
        expect_result(run_trawl({"--count", "-V", list}),
                      std::to_string(count) + (count == 1 ? " packet\n" : " packets\n"),
                      ethernet_banner(good) + expected, 1);
    }
    // Standard input is named as it was given.
    expect_result(run_trawl({"-r", "-"}, {.stdin_text = "abc"}), "",
                  "trawl: -: truncated dump file; tried to read 4 file header bytes, only got 3\n", 1);
}

TEST(DriverFiles, AnInterfaceBlockOpensAPcapngFile)
{
    workspace ws;
    std::string file = ws.path("empty.pcapng");
    frames::write_file(file, frames::concat({pcapng_section_header(), pcapng_interface()}));
    expect_result(run_trawl({"--count", "-r", file}), "0 packets\n", ethernet_banner(file), 0);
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

// A later list file the run cannot go on with ends it naming that file and
// its link type in words, after the count of the files before it.
TEST(DriverFiles, ListFilesTheRunCannotGoOnWith)
{
    workspace ws;
    std::string ethernet = ws.capture("eth.pcap", {{udp_frame(), 1}, {tcp_frame(), 2}});
    std::string raw = ws.capture("raw.pcap", {{udp_packet(), 3}}, {.link_type = 228});
    std::string user0 = ws.capture("user0.pcap", {{frames::from_hex("0102"), 3}}, {.link_type = 147});
    std::string out = ws.path("out.pcap");
    const std::string not_ethernet =
        "the filter does not compile for link-type IPV4 (Raw IPv4): ethernet addresses supported only on "
        "ethernet/FDDI/token ring/802.11/ATM LANE/Fibre Channel";
    const std::string one_type = ", and a pcap file holds one link type";
    struct case_row {
        std::string second; // the list's second file
        std::vector<std::string> args;
        std::string printed; // standard output
        std::string message; // after "trawl: SECOND: "
    };
    const case_row cases[] = {
        {raw, {"-n", "udp or ether src 02:00:00:00:00:09"}, udp_line(1), not_ethernet},
        {raw, {"--count", "udp or ether src 02:00:00:00:00:09"}, "1 packet\n", not_ethernet},
        {raw,
         {"-w", out},
         "",
         "link-type IPV4 (Raw IPv4) differs from link-type EN10MB (Ethernet) of " + out + one_type},
        {raw,
         {"-w", out, "--count"},
         "2 packets\n",
         "link-type IPV4 (Raw IPv4) differs from link-type EN10MB (Ethernet) of " + out + one_type},
        {raw,
         {"-n", "-w", out, "--print", "udp"},
         udp_line(1),
         "link-type IPV4 (Raw IPv4) differs from link-type EN10MB (Ethernet) of " + out + one_type},
        // A link type without a name is given by its number.
        {user0, {"-w", out}, "", "link-type 147 differs from link-type EN10MB (Ethernet) of " + out + one_type},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE(row.args[0] + " " + row.args[1]);
        std::string list = ws.text("list", ethernet + "\n" + row.second + "\n");
        std::vector<std::string> full = {"-V", list};
        full.insert(full.end(), row.args.begin(), row.args.end());
        expect_result(run_trawl(full), row.printed,
                      ethernet_banner(ethernet) + "trawl: " + row.second + ": " + row.message + "\n", 1);
        // What was written before the change stays whole.
        if (row.args[0] == "-w" || row.args[1] == "-w")
            expect_result(run_trawl({"--count", "-r", out}), row.printed == udp_line(1) ? "1 packet\n" : "2 packets\n",
                          ethernet_banner(out), 0);
    }
}

// Not even an empty filter compiles for a link type the compiler does not
// know, and one it knows may have no test for what the filter asks: the file
// is named wherever it comes, after the count of the files before it.
TEST(DriverFiles, AFileOfALinkTypeTheFilterDoesNotCompileFor)
{
    workspace ws;
    std::string unknown = ws.capture("unknown.pcap", {{frames::from_hex("0102"), 2}}, {.link_type = 300});
    std::string user0 = ws.capture("user0.pcap", {{frames::from_hex("0102"), 2}}, {.link_type = 147});
    std::string ethernet = ws.capture("eth.pcap", {{udp_frame(), 1}});
    std::string raw = ws.capture("raw.pcap", {{udp_packet(), 1}}, {.link_type = 228});
    const std::string raw_banner = "reading from file " + raw + ", link-type IPV4 (Raw IPv4), snapshot length 262144\n";
    const std::string raw_refused = "trawl: " + raw + ": the filter does not compile for link-type IPV4 (Raw IPv4): ";
    const std::string unknown_banner = "reading from file " + unknown + ", link-type 300, snapshot length 262144\n";
    const std::string message = "trawl: " + unknown +
                                ": the filter does not compile for link-type 300: unknown data link type 300 (min "
                                "104, max 289)\n";
    const std::string user0_err = "reading from file " + user0 +
                                  ", link-type 147, snapshot length 262144\ntrawl: " + user0 +
                                  ": the filter does not compile for link-type 147: DLT 147 link-layer type filtering "
                                  "not implemented\n";
    std::string first = ws.text("first", unknown + "\n" + ethernet + "\n");
    std::string later = ws.text("later", ethernet + "\n" + unknown + "\n");
    std::string user0_first = ws.text("user0-first", user0 + "\n" + ethernet + "\n");
    struct case_row {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    const case_row cases[] = {
        {{"-n", "-r", unknown}, "", unknown_banner + message},
        {{"-n", "-r", unknown, "udp"}, "", unknown_banner + message},
        {{"-n", "-V", first}, "", unknown_banner + message},
        {{"--count", "-V", first}, "", unknown_banner + message},
        {{"-n", "-V", later}, udp_line(1), ethernet_banner(ethernet) + message},
        {{"--count", "-V", later}, "1 packet\n", ethernet_banner(ethernet) + message},
        {{"-n", "-r", user0, "tcp"}, "", user0_err},
        {{"--count", "-V", user0_first, "tcp"}, "", user0_err},
        // Ethernet has no 802.11 header to test.
        {{"-n", "-r", ethernet, "wlan type mgt"},
         "",
         ethernet_banner(ethernet) + "trawl: " + ethernet +
             ": the filter does not compile for link-type EN10MB (Ethernet): 802.11 link-layer types supported "
             "only on 802.11\n"},
        // Nor has Raw IPv4, and no Ethernet address: the file is named though
        // the filter fails on Ethernet as well.
        {{"-n", "-r", raw, "wlan type mgt"},
         "",
         raw_banner + raw_refused + "802.11 link-layer types supported only on 802.11\n"},
        {{"-n", "-r", raw, "ether host 02:00:00:00:00:01"},
         "",
         raw_banner + raw_refused +
             "ethernet addresses supported only on ethernet/FDDI/token ring/802.11/ATM LANE/Fibre Channel\n"},
        // Raw IPv4 never carries IPv6.
        {{"-n", "-r", raw, "ip6 and udp"}, "", raw_banner + raw_refused + "expression rejects all packets\n"},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE(row.args[0] + " " + row.args[1] + " " + row.args[2]);
        expect_result(run_trawl(row.args), row.out, row.err, 1);
    }
    // A filter that fails for its own reason is not the file's fault.
    expect_result(run_trawl({"-n", "-r", ethernet, "udp and"}), "",
                  ethernet_banner(ethernet) + "trawl: can't parse filter expression: syntax error\n", 1);
    const case_row own_failures[] = {
        // "ppp" names the link layer, as "link" does: no link type takes it alone.
        {{"-n", "-r", ethernet, "ppp and ip"},
         "",
         ethernet_banner(ethernet) + "trawl: link layer applied in wrong context\n"},
        {{"-n", "-r", ethernet, "tcp and not tcp"},
         "",
         ethernet_banner(ethernet) + "trawl: expression rejects all packets\n"},
        {{"-n", "-r", raw, "tcp and not tcp"}, "", raw_banner + "trawl: expression rejects all packets\n"},
        {{"-n", "-r", raw, "ip and ip6"}, "", raw_banner + "trawl: expression rejects all packets\n"},
    };
    for (const case_row& row : own_failures) {
        SCOPED_TRACE(row.args[2] + " " + row.args[3]);
        expect_result(run_trawl(row.args), row.out, row.err, 1);
    }
    expect_result(run_trawl({"-n", "-r", user0, "ip proto tcp"}), "",
                  "reading from file " + user0 +
                      ", link-type 147, snapshot length 262144\ntrawl: can't parse filter expression: syntax error\n",
                  1);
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

TEST(DriverFiles, ListsAsPeopleWriteThem)
{
    workspace ws;
    std::string first = ws.capture("a.pcap", {{udp_frame(), 1}});
    std::string second = ws.capture("b.pcap", {{udp_frame(), 2}});
    struct case_row {
        const char* what;
        std::string list;
    };
    const std::vector<case_row> cases = {
        {"no final newline", first + "\n" + second},
        {"a trailing empty line", first + "\n" + second + "\n\n"},
        {"empty lines before and between", "\n" + first + "\n\n\n" + second + "\n"},
        {"CR LF line ends", first + "\r\n" + second + "\r\n"},
        {"CR LF, the last line without its line end", first + "\r\n\r\n" + second + "\r"},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE(row.what);
        std::string expected_err = ethernet_banner(first) + ethernet_banner(second);
        expect_result(run_trawl({"-n", "-V", "-"}, {.stdin_text = row.list}), udp_line(1) + udp_line(2), expected_err,
                      0);
        std::string list = ws.text("list", row.list);
        expect_result(run_trawl({"-n", "-V", list}), udp_line(1) + udp_line(2), expected_err, 0);
        // The same-file guard reads the list ahead by the same rules.
        expect_result(
            run_trawl({"-n", "-V", list, "-w", second}), "",
            ethernet_banner(first) + "trawl: output file " + second + " is the same file as input " + second + "\n", 1);
    }
}

TEST(DriverFiles, ListProblems)
{
    workspace ws;
    std::string good = ws.capture("a.pcap", {{udp_frame(), 1}});
    expect_result(run_trawl({"-V", ws.path("nolist")}), "",
                  "trawl: " + ws.path("nolist") + ": No such file or directory\n", 1);
    std::string empty = ws.text("empty", "");
    expect_result(run_trawl({"-V", empty}), "", "trawl: Nothing in " + empty + "\n", 1);
    std::string blank = ws.text("blank", "\n\r\n");
    expect_result(run_trawl({"-V", blank}), "", "trawl: Nothing in " + blank + "\n", 1);
    // A directory opens, and would read as an empty list.
    expect_result(run_trawl({"-V", ws.directory}), "", "trawl: " + ws.directory + ": Is a directory\n", 1);
    expect_result(process_test::run("/bin/sh", {"-c", "exec \"$0\" -V - <\"$1\"", TRAWL_BINARY, ws.directory}), "",
                  "trawl: -: Is a directory\n", 1);

    // A name longer than the line buffer is refused, not split into two names.
    std::string long_name(5000, 'x');
    std::string overlong = ws.text("overlong", good + "\n" + long_name + "\n");
    const std::string too_long = "trawl: file name in " + overlong + " is longer than 4095 characters\n";
    expect_result(run_trawl({"-n", "-V", overlong}), udp_line(1), ethernet_banner(good) + too_long, 1);
    // The packets of the files before it are still counted.
    expect_result(run_trawl({"--count", "-V", overlong}), "1 packet\n", ethernet_banner(good) + too_long, 1);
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
    EXPECT_NE(got.err.find("trawl: " + cut + ": truncated dump file"), std::string::npos) << got.err;
    EXPECT_NE(got.err.find(ethernet_banner(good)), std::string::npos) << got.err;
    EXPECT_EQ(got.status, 1);
}

TEST(DriverFiles, ListLineReader)
{
    workspace ws;
    struct case_row {
        const char* what;
        std::string content;
        std::vector<std::string> names;
    };
    const std::vector<case_row> cases = {
        {"empty lines name no file", "\nfirst\n\n\nthird\n\n", {"first", "third"}},
        {"CR LF line ends", "first\r\nsecond\r\n\r\nthird\r", {"first", "second", "third"}},
        {"a CR inside a name stays", "a\rb\n", {"a\rb"}},
        {"only empty lines", "\n\r\n\n", {}},
        // Names that exactly fill the buffer, with and without their line end.
        {"full names",
         std::string(15, 'a') + "\n" + std::string(15, 'b'),
         {std::string(15, 'a'), std::string(15, 'b')}},
        {"full names with CR LF",
         std::string(15, 'a') + "\r\n" + std::string(14, 'b') + "\r\n",
         {std::string(15, 'a'), std::string(14, 'b')}},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE(row.what);
        std::string path = ws.text("names", row.content);
        FILE* stream = fopen(path.c_str(), "re");
        ASSERT_NE(stream, nullptr);
        char buffer[16];
        std::vector<std::string> names;
        for (const char* name; (name = read_next_file_name(stream, buffer, sizeof buffer, "names")) != nullptr;)
            names.push_back(name);
        EXPECT_EQ(names, row.names);
        fclose(stream);
    }
}

} // namespace
