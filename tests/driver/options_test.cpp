#include "tests/driver/driver_fixture.h"

#include "driver/driver.h"

namespace
{

using namespace driver_test;
using process_test::run_trawl;

std::string version_text()
{
    return std::string("trawl version 4.99.5\n") + pcap_version_text() + "\n64-bit build, 64-bit time_t\n";
}

std::string usage_text()
{
    return version_text() + "Usage: trawl [-AbdDefhHIJKlLnNOpqStuUvxX#] [ -B size ] [ -c count ] [--count]\n"
                            "\t\t[ -C file_size ] [ -E algo:secret ] [ -F file ] [ -G seconds ]\n"
                            "\t\t[ -i interface ] [ --immediate-mode ] [ -j tstamptype ]\n"
                            "\t\t[ -M secret ] [ --number ] [ --print ] [ -Q in|out|inout ]\n"
                            "\t\t[ -r file ] [ -s snaplen ] [ -T type ] [ --version ]\n"
                            "\t\t[ -V file ] [ -w file ] [ -W filecount ] [ -y datalinktype ]\n"
                            "\t\t[ --time-stamp-precision precision ] [ --micro ] [ --nano ]\n"
                            "\t\t[ -z postrotate-command ] [ -Z user ] [ expression ]\n";
}

TEST(DriverOptions, TextsThatEndTheRun)
{
    expect_result(run_trawl({"--version"}), version_text(), "", 0);
    expect_result(run_trawl({"-h"}), usage_text(), "", 0);
    expect_result(run_trawl({"--help"}), usage_text(), "", 0);
    expect_result(run_trawl({"--fp-type"}), "9877.895\n", "", 0);
    // Listed among the short options but never handled.
    expect_result(run_trawl({"-Y"}), "", usage_text(), 1);
}

// The parser's own messages begin with the program's name, not with the
// path it was run by.
TEST(DriverOptions, ParserErrorsPrintTheUsage)
{
    expect_result(run_trawl({"-k"}), "", "trawl: invalid option -- 'k'\n" + usage_text(), 1);
    expect_result(run_trawl({"-c"}), "", "trawl: option requires an argument -- 'c'\n" + usage_text(), 1);
    expect_result(run_trawl({"--no-such-option"}), "", "trawl: unrecognized option '--no-such-option'\n" + usage_text(),
                  1);
    expect_result(run_trawl({"--snapshot-length"}), "",
                  "trawl: option '--snapshot-length' requires an argument\n" + usage_text(), 1);
}

struct refused_case {
    std::vector<std::string> args;
    std::string message;
};

TEST(DriverOptions, BadValuesAreRefusedWithTheirMessage)
{
    const std::string tstamp_types =
        " (must be host, host_lowprec, host_hiprec, adapter, adapter_unsynced or host_hiprec_unsynced)";
    const std::string packet_types = " (must be vat, wb, rpc, rtp, rtcp, snmp, cnfp, tftp, aodv, carp, radius, zmtp1, "
                                     "vxlan, pgm, pgm_zmtp1, lmp, resp, ptp, someip or domain)";
    const std::string link_types = " (-L lists the types an interface accepts)";
    const refused_case cases[] = {
        {{"-Q", "both"}, "unknown capture direction 'both' (must be in, out or inout)"},
        {{"--direction", "inward"}, "unknown capture direction 'inward' (must be in, out or inout)"},
        {{"-T", "nosuch"}, "unknown packet type 'nosuch'" + packet_types},
        {{"-j", "nosuch"}, "invalid time stamp type 'nosuch'" + tstamp_types},
        {{"--time-stamp-type", "nosuch"}, "invalid time stamp type 'nosuch'" + tstamp_types},
        // An empty value still shows where it stands.
        {{"-j", ""}, "invalid time stamp type ''" + tstamp_types},
        {{"-y", "nosuch"}, "invalid data link type 'nosuch'" + link_types},
        {{"--linktype", "nosuch"}, "invalid data link type 'nosuch'" + link_types},
        {{"-y", ""}, "invalid data link type ''" + link_types},
        {{"--time-stamp-precision", "pico"}, "unsupported time stamp precision 'pico' (must be micro or nano)"},
        {{"--time-stamp-precision=pico"}, "unsupported time stamp precision 'pico' (must be micro or nano)"},
        {{"--time-stamp-precision", ""}, "unsupported time stamp precision '' (must be micro or nano)"},
        {{"-r", ""}, "an empty string is not a valid file name"},
        {{"-V", ""}, "an empty string is not a valid file name for -V"},
        // Refused before the source opens, even where a file would be read.
        {{"-F", "", "-r", "x"}, "an empty string is not a valid file name for -F"},
        // Without -w it would never run, but it is no program either.
        {{"-z", "", "-r", "x"}, "an empty string is not a valid program name for -z"},
        {{"-w", "out", "-C", "1", "-z", "", "-r", "x"}, "an empty string is not a valid program name for -z"},
        {{"-i", ""}, "an empty string is not a valid interface name for -i"},
        // Also where the interface only serves to compile the filter.
        {{"-d", "-i", ""}, "an empty string is not a valid interface name for -i"},
        {{"-tttttt"}, "only -t, -tt, -ttt, -tttt and -ttttt are supported"},
        {{"-t", "-t", "-t", "-t", "-t", "-t", "-r", "x"}, "only -t, -tt, -ttt, -tttt and -ttttt are supported"},
        {{"-f", "-r", "x"}, "-f can not be used with -V or -r"},
        {{"-f", "-V", "x"}, "-f can not be used with -V or -r"},
        {{"-V", "x", "-r", "y"}, "-V and -r are mutually exclusive."},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        expect_result(run_trawl(c.args), "", "trawl: " + c.message + "\n", 1);
    }
}

TEST(DriverOptions, AcceptedValuesLetTheRunGoOn)
{
    workspace ws;
    std::string file = ws.three_udp();
    const std::vector<std::vector<std::string>> accepted = {
        {"-Q", "IN"},
        {"-Q", "InOut"},
        {"-j", "ADAPTER"},
        {"-y", "en10mb"},
        {"-a", "-b", "-H", "-K", "-N", "-S", "-u", "-U", "-p", "-I", "-O", "--immediate-mode", "--micro"},
        {"-i", "no-such-device"}, // -r wins over -i
        // Options of live capture have no effect on a file.
        {"-L"},
        {"-J"},
        {"-s", "10"},
        {"-B", "100"},
        {"-y", "LINUX_SLL"},
        // Nor do those of writing without -w.
        {"-C", "1", "-G", "5", "-W", "3", "-z", "no-such-command"},
    };
    std::string out = udp_line(1) + udp_line(2) + udp_line(3);
    for (const auto& args : accepted) {
        SCOPED_TRACE(args[0]);
        std::vector<std::string> full = args;
        full.insert(full.end(), {"-n", "-r", file});
        expect_result(run_trawl(full), out, ethernet_banner(file), 0);
    }
    // Five -t are still accepted: time since the first packet.
    expect_result(run_trawl({"-n", "-ttttt", "-r", file}), " " + udp_line(0) + " " + udp_line(1) + " " + udp_line(2),
                  ethernet_banner(file), 0);
    // Packet type names compare without regard to case.
    std::string rtp = "00:00:01.000000 IP 192.0.2.1.1024 > 192.0.2.2.9999: udp/rtp, length 5 < 8\n";
    expect_result(run_trawl({"-n", "-T", "RTP", "-c", "1", "-r", file}), rtp, ethernet_banner(file), 0);
}

// What follows "trawl: " on standard error, or accepted: the run goes on.
const char* const accepted = "";

struct numeric_case {
    std::vector<std::string> args;
    std::string message;
    int status;
};

TEST(DriverOptions, NumericValuesAreWholeNumbersInRange)
{
    workspace ws;
    std::string file = ws.three_udp();
    const std::string count_range = " (must be >= 1 and <= 2147483647)";
    const std::string size_range = " (must be >= 1 and <= 9223372036854)";
    const std::string seconds_range = " (must be >= 0 and <= 2147483647)";
    const std::string files_range = " (must be >= 1 and <= 2147483647)";
    const std::string buffer_range = " (must be >= 1 and <= 2097151)";
    const numeric_case cases[] = {
        {{"-c", "3"}, accepted, 0},
        {{"-c", "2147483647"}, accepted, 0},
        {{"-c", "0"}, "invalid packet count '0'" + count_range, 1},
        {{"-c", "-3"}, "invalid packet count '-3'" + count_range, 1},
        {{"-c", "abc"}, "invalid packet count 'abc'" + count_range, 1},
        {{"-c", "2x"}, "invalid packet count '2x'" + count_range, 1},
        {{"-c", "1.5"}, "invalid packet count '1.5'" + count_range, 1},
        {{"-c", "0x10"}, "invalid packet count '0x10'" + count_range, 1},
        {{"-c", ""}, "invalid packet count ''" + count_range, 1},
        {{"-c", "2147483648"}, "invalid packet count '2147483648'" + count_range, 1},
        {{"-c", "4294967297"}, "invalid packet count '4294967297'" + count_range, 1},
        // The number is the whole word: no blank or sign before it either;
        // the quotes show where the value starts and ends.
        {{"-c", " 5"}, "invalid packet count ' 5'" + count_range, 1},
        {{"-c", "+5"}, "invalid packet count '+5'" + count_range, 1},
        {{"-c", "5 "}, "invalid packet count '5 '" + count_range, 1},
        {{"-c", "\t5"}, "invalid packet count '\t5'" + count_range, 1},

        {{"-C", "1"}, accepted, 0},
        {{"-C", "9223372036854"}, accepted, 0},
        {{"-C", "0"}, "invalid file size '0'" + size_range, 1},
        {{"-C", "-5"}, "invalid file size '-5'" + size_range, 1},
        {{"-C", "12x"}, "invalid file size '12x'" + size_range, 1},
        {{"-C", "x"}, "invalid file size 'x'" + size_range, 1},
        {{"-C", "1.5"}, "invalid file size '1.5'" + size_range, 1},
        {{"-C", "0x10"}, "invalid file size '0x10'" + size_range, 1},
        {{"-C", ""}, "invalid file size ''" + size_range, 1},
        {{"-C", "99999999999999999999"}, "invalid file size '99999999999999999999'" + size_range, 1},
        {{"-C", "9223372036855"}, "file size \'9223372036855\' is too large" + size_range, 1},
        {{"-C", "+1"}, "invalid file size '+1'" + size_range, 1},
        {{"-C", " 1"}, "invalid file size ' 1'" + size_range, 1},

        {{"-G", "0"}, accepted, 0},
        {{"-G", "3600"}, accepted, 0},
        {{"-G", "2147483647"}, accepted, 0},
        {{"-G", "-1"}, "invalid number of seconds '-1'" + seconds_range, 1},
        {{"-G", "1h"}, "invalid number of seconds '1h'" + seconds_range, 1},
        {{"-G", "abc"}, "invalid number of seconds 'abc'" + seconds_range, 1},
        {{"-G", "1.5"}, "invalid number of seconds '1.5'" + seconds_range, 1},
        {{"-G", ""}, "invalid number of seconds ''" + seconds_range, 1},
        {{"-G", "2147483648"}, "invalid number of seconds '2147483648'" + seconds_range, 1},
        {{"-G", "4294967296"}, "invalid number of seconds '4294967296'" + seconds_range, 1},
        {{"-G", "-0"}, "invalid number of seconds '-0'" + seconds_range, 1},
        {{"-G", "+60"}, "invalid number of seconds '+60'" + seconds_range, 1},
        {{"-G", " 60"}, "invalid number of seconds ' 60'" + seconds_range, 1},

        {{"-W", "1"}, accepted, 0},
        {{"-W", "11"}, accepted, 0},
        {{"-W", "0"}, "invalid number of output files '0'" + files_range, 1},
        {{"-W", "-1"}, "invalid number of output files '-1'" + files_range, 1},
        {{"-W", "2x"}, "invalid number of output files '2x'" + files_range, 1},
        {{"-W", ""}, "invalid number of output files ''" + files_range, 1},
        {{"-W", "2147483648"}, "invalid number of output files '2147483648'" + files_range, 1},
        {{"-W", "4294967297"}, "invalid number of output files '4294967297'" + files_range, 1},
        {{"-W", " 3"}, "invalid number of output files ' 3'" + files_range, 1},

        {{"-B", "1"}, accepted, 0},
        {{"-B", "2097151"}, accepted, 0},
        {{"-B", "0"}, "invalid packet buffer size '0'" + buffer_range, 1},
        {{"-B", "-1"}, "invalid packet buffer size '-1'" + buffer_range, 1},
        {{"-B", "1k"}, "invalid packet buffer size '1k'" + buffer_range, 1},
        {{"--buffer-size", "1k"}, "invalid packet buffer size '1k'" + buffer_range, 1},
        {{"-B", ""}, "invalid packet buffer size ''" + buffer_range, 1},
        // 2^21 KiB is 2^31 bytes, one past the largest int.
        {{"--buffer-size", "2097152"}, "invalid packet buffer size '2097152'" + buffer_range, 1},
        {{"-B", "4194304"}, "invalid packet buffer size '4194304'" + buffer_range, 1},
        {{"-B", "99999999999"}, "invalid packet buffer size '99999999999'" + buffer_range, 1},
        {{"-B", "99999999999999999999"}, "invalid packet buffer size '99999999999999999999'" + buffer_range, 1},
        {{"-B", "+1"}, "invalid packet buffer size '+1'" + buffer_range, 1},

        {{"-s", "0"}, accepted, 0},
        {{"-s", "262144"}, accepted, 0},
        {{"-s", "0x100"}, accepted, 0},
        {{"-s", "0x10"}, accepted, 0},
        {{"-s", "010"}, accepted, 0},
        {{"--snapshot-length", "0X40000"}, accepted, 0},
        {{"-s", "262145"}, "invalid snaplen '262145' (must be >= 0 and <= 262144)", 1},
        {{"-s", "0x40001"}, "invalid snaplen '0x40001' (must be >= 0 and <= 262144)", 1},
        {{"-s", "1x"}, "invalid snaplen '1x' (must be >= 0 and <= 262144)", 1},
        {{"-s", "0x"}, "invalid snaplen '0x' (must be >= 0 and <= 262144)", 1},
        // Octal: 8 is no digit.
        {{"-s", "08"}, "invalid snaplen '08' (must be >= 0 and <= 262144)", 1},
        {{"-s", "1.5"}, "invalid snaplen '1.5' (must be >= 0 and <= 262144)", 1},
        {{"-s", "-1"}, "invalid snaplen '-1' (must be >= 0 and <= 262144)", 1},
        {{"-s", "-0"}, "invalid snaplen '-0' (must be >= 0 and <= 262144)", 1},
        {{"-s", "+0x100"}, "invalid snaplen '+0x100' (must be >= 0 and <= 262144)", 1},
        {{"-s", " 100"}, "invalid snaplen ' 100' (must be >= 0 and <= 262144)", 1},
        {{"-s", ""}, "invalid snaplen '' (must be >= 0 and <= 262144)", 1},
        {{"--snapshot-length", "99999999999999999999"},
         "invalid snaplen '99999999999999999999' (must be >= 0 and <= 262144)",
         1},
    };
    std::string out = udp_line(1) + udp_line(2) + udp_line(3);
    for (const numeric_case& c : cases) {
        SCOPED_TRACE(c.args[0] + " '" + c.args[1] + "'");
        std::vector<std::string> full = c.args;
        full.insert(full.end(), {"-n", "-r", file});
        if (c.status == 0)
            expect_result(run_trawl(full), out, ethernet_banner(file), 0);
        else
            expect_result(run_trawl(full), "", "trawl: " + c.message + "\n", c.status);
    }
}

// Nothing reaches standard output, not even the capture's file header.
TEST(DriverOptions, CaptureOnStandardOutputRefusesPrintedText)
{
    workspace ws;
    std::string file = ws.three_udp();
    const std::string mixed = ": the capture on standard output would be mixed with the printed text\n";
    const refused_case cases[] = {
        {{"-w", "-", "--print"}, "-w - can not be used with --print" + mixed},
        {{"--count", "-w", "-"}, "-w - can not be used with --count" + mixed},
        {{"-w", "-", "--count", "--print"}, "-w - can not be used with --print" + mixed},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> full = c.args;
        full.insert(full.end(), {"-n", "-r", file});
        expect_result(run_trawl(full), "", "trawl: " + c.message, 1);
    }
}

TEST(DriverOptions, WarningsAndIgnoredOptions)
{
    workspace ws;
    std::string file = ws.three_udp();
    expect_result(run_trawl({"-n", "-c", "1", "-m", "SOME-MIB", "-r", file}), udp_line(1),
                  "trawl: ignoring option '-m SOME-MIB' (no libsmi support)\n" + ethernet_banner(file), 0);
    expect_result(run_trawl({"-n", "-c", "1", "-E", "esp:secret", "-M", "key", "-r", file}), udp_line(1),
                  "trawl: WARNING: crypto code not compiled in\ntrawl: WARNING: crypto code not compiled in\n" +
                      ethernet_banner(file),
                  0);
}

TEST(DriverOptions, PrecisionNamesCompareTheirStart)
{
    workspace ws;
    std::string file = ws.capture("nano.pcap", {{udp_frame(), 1, 123456789}}, {.nanoseconds = true});
    for (const char* name : {"nano", "nanoseconds", "nanos"}) {
        SCOPED_TRACE(name);
        expect_result(run_trawl({"-n", "--time-stamp-precision", name, "-r", file}), udp_line(1, "123456789"),
                      ethernet_banner(file), 0);
    }
    expect_result(run_trawl({"-n", "--time-stamp-precision", "microseconds", "-r", file}), udp_line(1, "123456"),
                  ethernet_banner(file), 0);
    expect_result(run_trawl({"-n", "--nano", "-r", file}), udp_line(1, "123456789"), ethernet_banner(file), 0);
}

TEST(DriverOptions, DeviceListingRunsBeforeTheCombinationChecks)
{
    result alone = run_trawl({"-D"});
    result got = run_trawl({"-D", "-f", "-r", "/nonexistent", "-tttttt"});
    expect_result(got, alone.out, alone.err, alone.status);
    EXPECT_EQ(got.err.find("-t"), std::string::npos);
}

TEST(DriverOptions, HelpersOfTheOptionTable)
{
    EXPECT_EQ(digit_count(1), 0);
    EXPECT_EQ(digit_count(0), 0);
    EXPECT_EQ(digit_count(-4), 0);
    EXPECT_EQ(digit_count(2), 1);
    EXPECT_EQ(digit_count(10), 1);
    EXPECT_EQ(digit_count(11), 2);
    EXPECT_EQ(digit_count(101), 3);

    EXPECT_EQ(tstamp_precision_from_name("nano"), 1);
    EXPECT_EQ(tstamp_precision_from_name("micro"), 0);
    EXPECT_EQ(tstamp_precision_from_name("micr"), -22);
    EXPECT_EQ(tstamp_precision_from_name("NANO"), -22);
    EXPECT_STREQ(tstamp_precision_name(0), "micro");
    EXPECT_STREQ(tstamp_precision_name(1), "nano");
    EXPECT_STREQ(tstamp_precision_name(2), "unknown");

    EXPECT_EQ(packet_type_from_name("vat"), 1);
    EXPECT_EQ(packet_type_from_name("PGM_ZMTP1"), 15);
    EXPECT_EQ(packet_type_from_name("domain"), 20);
    EXPECT_EQ(packet_type_from_name("dns"), -1);

    EXPECT_STREQ(program_name_from("/usr/local/bin/trawl"), "trawl");
    EXPECT_STREQ(program_name_from("trawl"), "trawl");
    EXPECT_STREQ(program_name_from("dir/"), "");
}

} // namespace
