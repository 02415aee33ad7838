// Writing capture files end to end: the built trawl on real files and pipes.
#include "tests/driver/fed_run.h"
#include "tests/driver/output_fixture.h"

#include <fstream>
#include <sstream>

namespace
{

using namespace driver_test;
using process_test::run_trawl;

// 2500 records of 1016 bytes stamped 1 to 2500: -C 1 puts 985 in a file,
// whose size then passes 1000000 bytes by less than one record.
std::string big_capture(const workspace& ws, const std::string& name = "big.pcap")
{
    std::vector<frames::record> records;
    for (int second = 1; second <= 2500; ++second)
        records.push_back({frames::bytes(1000, 0), second});
    return ws.capture(name, records);
}

std::vector<int64_t> seconds_from(int first, int last)
{
    std::vector<int64_t> seconds;
    for (int s = first; s <= last; ++s)
        seconds.push_back(s);
    return seconds;
}

std::string text_of(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string subdirectory(const workspace& ws, const std::string& name)
{
    std::string path = ws.path(name);
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
    return path;
}

TEST(DriverOutputFiles, SizeRotationKeepsEveryPacket)
{
    workspace ws;
    std::string big = big_capture(ws);
    std::string plain = subdirectory(ws, "plain");
    expect_result(run_trawl({"-w", plain + "/out", "-C", "1", "-r", big}), "", ethernet_banner(big), 0);
    EXPECT_EQ(directory_contents(plain), (file_contents{
                                             {"out", seconds_from(1, 985)},
                                             {"out1", seconds_from(986, 1970)},
                                             {"out2", seconds_from(1971, 2500)},
                                         }));
    EXPECT_EQ(file_size(plain + "/out"), 24 + 985 * 1016);

    // A ring of two: the third file's packets replace the first's.
    std::string ring = subdirectory(ws, "ring");
    expect_result(run_trawl({"-w", ring + "/out", "-C", "1", "-W", "2", "-r", big}), "", ethernet_banner(big), 0);
    EXPECT_EQ(directory_contents(ring), (file_contents{
                                            {"out0", seconds_from(1971, 2500)},
                                            {"out1", seconds_from(986, 1970)},
                                        }));
}

// Records of many lengths, some left out by a filter, so that what is kept
// is written in runs long and short: each file still ends where its size
// first passes the limit before a record.
TEST(DriverOutputFiles, SizeRotationWithAFilterSplitsWhereTheSizePassesTheLimit)
{
    workspace ws;
    auto length_of = [](int second) { return static_cast<size_t>(100 + second * 37 % 1400); };
    std::vector<frames::record> records;
    for (int second = 1; second <= 3000; ++second)
        records.push_back({frames::bytes(length_of(second), 0), second});
    std::string varied = ws.capture("varied.pcap", records);
    struct {
        const char* filter; // empty: none
        size_t shortest_kept;
    } cases[] = {{"", 0}, {"len > 400", 401}, {"len > 1300", 1301}};
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        std::string directory = subdirectory(ws, "run" + std::to_string(++run));
        std::vector<std::string> args = {"-w", directory + "/out", "-C", "1", "-r", varied};
        if (c.filter[0] != '\0')
            args.push_back(c.filter);
        expect_result(run_trawl(args), "", ethernet_banner(varied), 0);

        file_contents expected;
        std::map<std::string, long> sizes;
        std::string name = "out";
        long size = 24;
        for (int second = 1; second <= 3000; ++second) {
            if (length_of(second) < c.shortest_kept)
                continue;
            if (size > 1000000) {
                name = "out" + std::to_string(expected.size());
                size = 24;
            }
            expected[name].push_back(second);
            size += 16 + static_cast<long>(length_of(second));
            sizes[name] = size;
        }
        EXPECT_EQ(directory_contents(directory), expected);
        for (const auto& [file, bytes] : sizes)
            EXPECT_EQ(file_size(directory + "/" + file), bytes) << file;
    }
}

TEST(DriverOutputFiles, PostRotateCommandGetsEachClosedFileAsItsOnlyArgument)
{
    workspace ws;
    std::string big = big_capture(ws);
    std::string log = ws.path("log");
    // Arguments, the name, the nice value, and descriptors that lead to the capture.
    // One write per line: the commands run side by side.
    std::string script =
        ws.text("rotated", "#!/bin/sh\n"
                           "line=\"$#|$1|$(cut -d' ' -f19 /proc/$$/stat)|$(ls -l /proc/$$/fd | grep -c big.pcap)\"\n"
                           "printf '%s\\n' \"$line\" >> " +
                               log + "\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    std::string name = subdirectory(ws, "out") + "/cap $(touch pwned); 'q' * \\";
    expect_result(run_trawl({"-w", name, "-C", "1", "-z", script, "-r", big}), "", ethernet_banner(big), 0);

    // The commands are not waited for.
    auto lines = [&] {
        std::vector<std::string> found;
        std::istringstream in(text_of(log));
        for (std::string line; std::getline(in, line);)
            found.push_back(line);
        std::sort(found.begin(), found.end());
        return found;
    };
    ASSERT_TRUE(eventually([&] { return lines().size() >= 2; }));
    std::vector<std::string> expected = {"1|" + name + "|19|0", "1|" + name + "1|19|0"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(record_seconds(name + "2"), seconds_from(1971, 2500));
}

// A command that fails is reported, once when it cannot start at all, and
// the run keeps its status: the capture files are whole.
TEST(DriverOutputFiles, PostRotateCommandsThatFail)
{
    workspace ws;
    std::string big = big_capture(ws);
    auto script = [&](const std::string& name, const std::string& body) {
        std::string path = ws.text(name, "#!/bin/sh\n" + body);
        EXPECT_EQ(chmod(path.c_str(), 0755), 0);
        return path;
    };
    // Only the command on out0 is sure to be collected: the ring waits for it.
    std::string failing = script("failing", "case \"$1\" in *0) exit 3;; esac\n");
    std::string killed = script("killed", "case \"$1\" in *0) kill -9 $$;; esac\n");
    std::string not_executable = ws.text("not-executable", "#!/bin/sh\n");
    const std::string hint = " (-z takes the name of a program, without arguments)\n";
    const std::string permission_hint = " (the file must be executable by the user running it)\n";
    struct case_row {
        const char* what;
        std::string command;
        std::string message; // after the file's banner; OUT stands for the output name
    };
    const std::vector<case_row> cases = {
        {"a command line", "gzip -9", "trawl: can't run -z command \"gzip -9\": No such file or directory" + hint},
        // Only a value holding a blank gets the arguments hint.
        {"no such file", "/nonexistent/zip",
         "trawl: can't run -z command \"/nonexistent/zip\": No such file or directory\n"},
        {"no such program along PATH", "no-such-program",
         "trawl: can't run -z command \"no-such-program\": No such file or directory (no program of that name along "
         "PATH)\n"},
        {"a directory", ws.directory, "trawl: can't run -z command \"" + ws.directory + "\": Is a directory\n"},
        {"a file without execute permission", not_executable,
         "trawl: can't run -z command \"" + not_executable + "\": Permission denied" + permission_hint},
        {"a non-zero status", failing, "trawl: -z command \"" + failing + "\" on OUT0 ended with status 3\n"},
        {"a signal", killed, "trawl: -z command \"" + killed + "\" on OUT0 was ended by signal 9\n"},
    };
    int run = 0;
    for (const case_row& row : cases) {
        SCOPED_TRACE(row.what);
        std::string directory = subdirectory(ws, "run" + std::to_string(++run));
        std::string out = directory + "/out";
        std::string message = row.message;
        if (size_t at = message.find("OUT"); at != std::string::npos)
            message.replace(at, 3, out);
        // The printed lines wait in the stream's buffer when the command
        // fails; the failing child must not write them a second time.
        result got = run_trawl({"--print", "-w", out, "-C", "1", "-W", "2", "-z", row.command, "-r", big});
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(std::count(got.out.begin(), got.out.end(), '\n'), 2500);
        EXPECT_EQ(got.err, ethernet_banner(big) + message);
        EXPECT_EQ(directory_contents(directory), (file_contents{
                                                     {"out0", seconds_from(1971, 2500)},
                                                     {"out1", seconds_from(986, 1970)},
                                                 }));
    }
}

// A command that reads its standard input would take records of a capture
// read from there; it gets an empty input instead.
TEST(DriverOutputFiles, PostRotateCommandDoesNotReadACaptureFromStandardInput)
{
    signal(SIGPIPE, SIG_IGN);
    workspace ws;
    frames::bytes content = frames::read_file(big_capture(ws));
    std::string marks = subdirectory(ws, "marks");
    std::string drain = ws.text("drain", "#!/bin/sh\ntouch " + marks + "/started\nexec cat >> " + marks + "/taken\n");
    ASSERT_EQ(chmod(drain.c_str(), 0755), 0);
    std::string directory = subdirectory(ws, "out");
    fed_run run({"-w", directory + "/out", "-C", "1", "-z", drain, "-r", "-"}, false);
    // The 986th record starts the command; the rest comes while it runs.
    const size_t first_part = 24 + 990 * 1016;
    run.feed(frames::bytes(content.begin(), content.begin() + first_part));
    ASSERT_TRUE(eventually([&] { return file_size(marks + "/started") == 0; }));
    for (size_t at = first_part; at < content.size(); at += 1016)
        run.feed(
            frames::bytes(content.begin() + static_cast<long>(at), content.begin() + static_cast<long>(at) + 1016));
    run.close_input();
    ASSERT_TRUE(run.read_until(""));
    EXPECT_EQ(run.wait_status(), 0);
    EXPECT_EQ(run.err, ethernet_banner("-"));
    EXPECT_EQ(directory_contents(directory), (file_contents{
                                                 {"out", seconds_from(1, 985)},
                                                 {"out1", seconds_from(986, 1970)},
                                                 {"out2", seconds_from(1971, 2500)},
                                             }));
    ASSERT_TRUE(eventually([&] { return file_size(marks + "/taken") >= 0; }));
    EXPECT_EQ(file_size(marks + "/taken"), 0);
}

TEST(DriverOutputFiles, StandardOutputCarriesTheCapture)
{
    workspace ws;
    std::string file = ws.three_udp();
    // A large capture, into a file and through a pipe.
    std::string big = big_capture(ws);
    std::string copy = ws.path("copy.pcap");
    for (const std::string& input : {file, big}) {
        expect_result(run_trawl({"-w", "-", "-r", input}, {.stdout_path = copy}), "", ethernet_banner(input), 0);
        EXPECT_EQ(frames::read_file(copy), frames::read_file(input));
    }
    std::string piped_copy = ws.path("piped.pcap");
    result through_cat =
        process_test::run("/bin/sh", {"-c", "\"$0\" -w - -r \"$1\" | cat > \"$2\"", TRAWL_BINARY, big, piped_copy});
    expect_result(through_cat, "", ethernet_banner(big), 0);
    EXPECT_EQ(frames::read_file(piped_copy), frames::read_file(big));

    result piped = process_test::run("/bin/sh", {"-c", std::string("'") + TRAWL_BINARY + "' -w - -r '" + file +
                                                           "' | '" + TRAWL_BINARY + "' -n -r -"});
    EXPECT_EQ(piped.out, udp_line(1) + udp_line(2) + udp_line(3));
    EXPECT_NE(piped.err.find(ethernet_banner(file)), std::string::npos);
    EXPECT_NE(piped.err.find(ethernet_banner("-")), std::string::npos);
    EXPECT_EQ(piped.status, 0);
}

// A capture that comes through a pipe is written as the same file would be,
// byte for byte, however the pipe hands it over.
TEST(DriverOutputFiles, ACaptureFromAPipeIsWrittenAsFromTheFile)
{
    workspace ws;
    std::vector<frames::record> mixed;
    for (int second = 1; second <= 3000; ++second)
        mixed.push_back({second % 3 == 0 ? frames::bytes(1500, 0) : udp_frame(), second});
    struct case_row {
        const char* what;
        std::string input;
        std::vector<std::string> args;
    };
    const case_row cases[] = {
        {"three packets", ws.three_udp(), {}},
        {"larger than a pipe holds", big_capture(ws), {}},
        {"small and large records", ws.capture("mixed.pcap", mixed), {}},
        // Records the filter drops break the runs that are copied whole.
        {"a filter keeping two in three", ws.path("mixed.pcap"), {"udp"}},
        {"size rotation", big_capture(ws, "big2.pcap"), {"-C", "1"}},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE(row.what);
        std::string from_file = subdirectory(ws, std::string("file-") + std::to_string(&row - cases));
        std::string from_pipe = subdirectory(ws, std::string("pipe-") + std::to_string(&row - cases));
        std::vector<std::string> args = {"-r", row.input, "-w", from_file + "/out.pcap"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        expect_result(run_trawl(args), "", ethernet_banner(row.input), 0);
        std::string words;
        for (const std::string& word : row.args)
            words += " " + word;
        result piped = process_test::run("/bin/sh", {"-c", "cat \"$1\" | \"$0\" -r - -w \"$2\"" + words, TRAWL_BINARY,
                                                     row.input, from_pipe + "/out.pcap"});
        expect_result(piped, "", ethernet_banner("-"), 0);
        for (const char* name : {"out.pcap", "out.pcap1", "out.pcap2"}) {
            std::string written = from_file + "/" + name;
            if (access(written.c_str(), F_OK) != 0)
                continue;
            EXPECT_EQ(frames::read_file(from_pipe + "/" + name), frames::read_file(written)) << name;
        }
    }
}

TEST(DriverOutputFiles, PrintAsWellAsWrite)
{
    workspace ws;
    std::string file = ws.three_udp();
    std::string out = ws.path("out.pcap");
    expect_result(run_trawl({"-n", "-#", "--print", "-w", out, "-r", file}),
                  "    1  " + udp_line(1) + "    2  " + udp_line(2) + "    3  " + udp_line(3), ethernet_banner(file),
                  0);
    EXPECT_EQ(record_seconds(out), (std::vector<int64_t>{1, 2, 3}));
}

// What the file holds while the run goes on, with -U and after SIGUSR2.
TEST(DriverOutputFiles, BufferedAndFlushedWhileTheRunGoesOn)
{
    signal(SIGPIPE, SIG_IGN);
    workspace ws;
    const long record = static_cast<long>(one_record(1).size());

    std::string each = ws.path("each.pcap");
    fed_run buffered({"-U", "-w", each, "-r", "-"}, false);
    buffered.feed(frames::concat({file_header(), one_record(1)}));
    ASSERT_TRUE(eventually([&] { return file_size(each) == 24 + record; }));
    EXPECT_EQ(record_seconds(each), (std::vector<int64_t>{1}));
    buffered.feed(one_record(2));
    ASSERT_TRUE(eventually([&] { return file_size(each) == 24 + 2 * record; }));
    buffered.close_input();
    ASSERT_TRUE(buffered.read_until(""));
    EXPECT_EQ(buffered.wait_status(), 0);

    // Without -U the records wait in the stream until SIGUSR2 asks for them;
    // the printed line shows when a packet was handled.
    std::string asked = ws.path("asked.pcap");
    fed_run flushed({"-l", "-n", "--print", "-w", asked, "-r", "-"}, false);
    flushed.feed(frames::concat({file_header(), one_record(1)}));
    ASSERT_TRUE(flushed.read_until(udp_line(1)));
    EXPECT_EQ(file_size(asked), 0);
    kill(flushed.pid, SIGUSR2);
    // The read from the pipe resumes after the signal; the flush comes with the next packet.
    flushed.feed(one_record(2));
    ASSERT_TRUE(flushed.read_until(udp_line(2)));
    ASSERT_TRUE(eventually([&] { return file_size(asked) >= 24 + record; }));
    flushed.close_input();
    ASSERT_TRUE(flushed.read_until(""));
    EXPECT_EQ(flushed.wait_status(), 0);
    EXPECT_EQ(record_seconds(asked), (std::vector<int64_t>{1, 2}));
}

TEST(DriverOutputFiles, WriteErrorsEndTheRunWithStatusOne)
{
    workspace ws;
    std::string small = ws.three_udp();
    std::string big = big_capture(ws);
    // Records that lie together, more than a few of them but less than one read.
    std::vector<frames::record> records;
    for (int second = 1; second <= 100; ++second)
        records.push_back({frames::bytes(1000, 0), second});
    std::string medium = ws.capture("medium.pcap", records);
    const std::string full = "trawl: error writing /dev/full: No space left on device\n";
    const std::string full_output = "trawl: error writing standard output: No space left on device\n";
    // Found at the final close, at the flush after every packet, in the
    // middle of the records of a large capture, and when the records are
    // written after the last of them.
    expect_result(run_trawl({"-w", "/dev/full", "-r", small}), "", ethernet_banner(small) + full, 1);
    expect_result(run_trawl({"-U", "-w", "/dev/full", "-r", small}), "", ethernet_banner(small) + full, 1);
    expect_result(run_trawl({"-w", "/dev/full", "-r", big}), "", ethernet_banner(big) + full, 1);
    expect_result(run_trawl({"-w", "/dev/full", "-r", medium}), "", ethernet_banner(medium) + full, 1);
    for (const std::string& input : {small, medium, big})
        expect_result(run_trawl({"-w", "-", "-r", input}, {.stdout_path = "/dev/full"}), "",
                      ethernet_banner(input) + full_output, 1);
}

// A reader of the written capture that goes away, before the first byte or
// after a few.
TEST(DriverOutputFiles, ClosedPipeEndsTheRunWithStatusOne)
{
    workspace ws;
    std::string big = big_capture(ws);
    for (size_t taken : {0, 100}) {
        SCOPED_TRACE(taken);
        fed_run run({"-w", "-", "-r", big}, false);
        ASSERT_TRUE(run.wait_for([&] { return run.out.size() >= taken; }));
        close(run.output);
        run.output = -1;
        ASSERT_TRUE(run.read_until(""));
        EXPECT_EQ(run.err, ethernet_banner(big) + "trawl: error writing standard output: Broken pipe\n");
        EXPECT_EQ(run.wait_status(), 1);
    }
}

const char* unshare_command()
{
    for (const char* path : {"/usr/bin/unshare", "/bin/unshare"})
        if (access(path, X_OK) == 0)
            return path;
    return nullptr;
}

// A disk that fills up during the second file of a size rotation.
TEST(DriverOutputFiles, FullDiskDuringRotation)
{
    workspace ws;
    const char* unshare = unshare_command();
    std::string no_root = process_test::root_unavailable("a tmpfs in a mount namespace of its own needs root");
    if (!no_root.empty())
        GTEST_SKIP() << no_root;
    if (unshare == nullptr)
        GTEST_SKIP() << process_test::not_installed("unshare");
    std::string big = big_capture(ws);
    std::string disk = subdirectory(ws, "disk");
    if (process_test::run(unshare, {"-m", "/bin/sh", "-c", "mount -t tmpfs -o size=1500k tmpfs \"$0\"", disk}).status !=
        0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    result got = process_test::run(unshare, {"-m", "/bin/sh", "-c",
                                             "mount -t tmpfs -o size=1500k tmpfs \"$0\" && "
                                             "exec \"$1\" -w \"$0/out\" -C 1 -r \"$2\"",
                                             disk, TRAWL_BINARY, big});
    expect_result(got, "", ethernet_banner(big) + "trawl: error writing " + disk + "/out1: No space left on device\n",
                  1);
    // The namespace took the small disk with it.
    EXPECT_TRUE(file_names(disk).empty());
}

TEST(DriverOutputFiles, OutputsThatWouldOverwriteAnInputAreRefused)
{
    workspace ws;
    std::string small = ws.three_udp();
    frames::bytes original = frames::read_file(small);
    std::string link = ws.path("link.pcap");
    ASSERT_EQ(symlink(small.c_str(), link.c_str()), 0);
    auto message = [](const std::string& output, const std::string& input) {
        return "trawl: output file " + output + " is the same file as input " + input + "\n";
    };
    expect_result(run_trawl({"-w", small, "-r", small}), "", ethernet_banner(small) + message(small, small), 1);
    expect_result(run_trawl({"-w", link, "-r", small}), "", ethernet_banner(small) + message(link, small), 1);

    // A list file is read ahead: its last entry is not replaced by the first output.
    std::string other = ws.capture("other.pcap", {{udp_frame(), 7}});
    std::string list = ws.text("list", other + "\n" + small + "\n");
    expect_result(run_trawl({"-w", small, "-V", list}), "", ethernet_banner(other) + message(small, small), 1);

    // A list entry that names the file being written would read it back.
    std::string fresh = ws.path("fresh.pcap");
    std::string growing = ws.text("growing", other + "\n" + fresh + "\n");
    expect_result(run_trawl({"-w", fresh, "-V", growing}), "", ethernet_banner(other) + message(fresh, fresh), 1);
    std::string counted = ws.path("counted.pcap");
    std::string counting = ws.text("counting", other + "\n" + counted + "\n");
    expect_result(run_trawl({"--count", "-w", counted, "-V", counting}), "1 packet\n",
                  ethernet_banner(other) + message(counted, counted), 1);
    EXPECT_EQ(frames::read_file(small), original);

    // A rotation onto the input being read.
    std::string big = big_capture(ws, "cap1");
    frames::bytes big_original = frames::read_file(big);
    std::string base = ws.path("cap");
    expect_result(run_trawl({"-w", base, "-C", "1", "-r", big}), "", ethernet_banner(big) + message(big, big), 1);
    EXPECT_EQ(frames::read_file(big), big_original);
}

TEST(DriverOutputFiles, NamesAndCombinationsRefusedAtStartUp)
{
    workspace ws;
    std::string small = ws.three_udp();
    for (const std::vector<std::string>& rotation : {std::vector<std::string>{"-C", "1"}, {"-G", "5"}}) {
        std::vector<std::string> args = {"-w", "-", "-r", small};
        args.insert(args.end(), rotation.begin(), rotation.end());
        expect_result(run_trawl(args), "", "trawl: -w - can not be used with -C or -G\n", 1);
    }
    expect_result(run_trawl({"-w", "", "-r", small}), "",
                  ethernet_banner(small) + "trawl: an empty string is not a valid file name\n", 1);
}

// Real seconds: the first packet comes at once, the others after a full period.
TEST(DriverOutputFiles, TimeRotationEndsTheRunAtTheFileLimit)
{
    signal(SIGPIPE, SIG_IGN);
    workspace ws;
    std::string directory = subdirectory(ws, "timed");
    fed_run run({"-l", "-n", "--print", "-G", "2", "-W", "2", "-w", directory + "/g-%s", "-r", "-"}, false);
    run.feed(frames::concat({file_header(), one_record(1)}));
    ASSERT_TRUE(run.read_until(udp_line(1)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    run.feed(one_record(2));
    ASSERT_TRUE(run.read_until(udp_line(2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    run.feed(one_record(3));
    ASSERT_TRUE(run.read_until(""));
    EXPECT_EQ(run.out, udp_line(1) + udp_line(2));
    EXPECT_EQ(run.err, ethernet_banner("-") + "Maximum file limit reached: 2\n");
    EXPECT_EQ(run.wait_status(), 0);

    std::vector<std::string> names = file_names(directory);
    ASSERT_EQ(names.size(), 2u);
    long first = atol(names[0].c_str() + 2);
    long second = atol(names[1].c_str() + 2);
    EXPECT_GE(second - first, 2);
    EXPECT_EQ(record_seconds(directory + "/" + names[0]), (std::vector<int64_t>{1}));
    EXPECT_EQ(record_seconds(directory + "/" + names[1]), (std::vector<int64_t>{2}));
}

} // namespace
