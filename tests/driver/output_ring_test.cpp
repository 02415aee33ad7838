// A ring of output files with a slow post-rotate command: a name is written
// again only once the command on it has ended, and the last file stays.
#include "tests/driver/fed_run.h"
#include "tests/driver/live_fixture.h"
#include "tests/driver/output_fixture.h"

#include "driver/user_database.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{

using namespace driver_test;
using process_test::run_trawl;

// Records of 76 bytes (60 of frame): -C 1 puts 13158 in a file, the first
// count at which its size passes 1000000 bytes.
constexpr int records_per_file = 13158;
constexpr long full_file_size = 24 + records_per_file * 76L;

std::string small_packets(const workspace& ws, int count)
{
    std::vector<frames::record> records;
    for (int second = 1; second <= count; ++second)
        records.push_back({frames::bytes(60, 0), second});
    return ws.capture("small.pcap", records);
}

std::string subdirectory(const workspace& ws, const std::string& name)
{
    std::string path = ws.path(name);
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
    return path;
}

std::string script(const workspace& ws, const std::string& name, const std::string& body)
{
    std::string path = ws.text(name, "#!/bin/sh\n" + body);
    EXPECT_EQ(chmod(path.c_str(), 0755), 0);
    return path;
}

std::string text_of(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<int64_t> seconds_from(int first, int last)
{
    std::vector<int64_t> seconds;
    for (int s = first; s <= last; ++s)
        seconds.push_back(s);
    return seconds;
}

using ring_file = std::pair<std::string, std::vector<int64_t>>;

// The command moves each file aside a while after it gets it; what was
// written under each ring name, in the order written, with the name it had.
std::vector<ring_file> files_in_order(const std::string& directory)
{
    std::vector<ring_file> files;
    for (const auto& [name, seconds] : directory_contents(directory))
        files.push_back({name.substr(0, name.find('.')), seconds});
    auto first = [](const ring_file& file) { return file.second.empty() ? 0 : file.second.front(); };
    std::sort(files.begin(), files.end(), [&](const ring_file& a, const ring_file& b) { return first(a) < first(b); });
    return files;
}

TEST(DriverOutputRing, NameIsWrittenAgainOnlyAfterItsCommandEnds)
{
    workspace ws;
    std::string capture = small_packets(ws, 60000);
    std::string directory = subdirectory(ws, "out");
    std::string log = ws.path("log");
    // The command holds trawl's standard error, so the run below returns
    // only once every command has ended.
    std::string slow = script(ws, "slow",
                              "sleep 0.5\n"
                              "printf '%s\\n' \"$1\" >> " +
                                  log + "\nmv \"$1\" \"$(mktemp \"$1.XXXXXX\")\"\n");
    expect_result(run_trawl({"-w", directory + "/out", "-C", "1", "-W", "3", "-z", slow, "-r", capture}), "",
                  ethernet_banner(capture), 0);

    std::vector<ring_file> expected = {
        {"out0", seconds_from(1, records_per_file)},
        {"out1", seconds_from(records_per_file + 1, 2 * records_per_file)},
        {"out2", seconds_from(2 * records_per_file + 1, 3 * records_per_file)},
        {"out0", seconds_from(3 * records_per_file + 1, 4 * records_per_file)},
        {"out1", seconds_from(4 * records_per_file + 1, 60000)},
    };
    EXPECT_EQ(files_in_order(directory), expected);
    // The last file is not handed over: it keeps its name.
    EXPECT_EQ(record_seconds(directory + "/out1"), seconds_from(4 * records_per_file + 1, 60000));
    std::vector<std::string> handed;
    std::istringstream lines(text_of(log));
    for (std::string line; std::getline(lines, line);)
        handed.push_back(line.substr(directory.size() + 1));
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(handed, (std::vector<std::string>{"out0", "out0", "out1", "out2"}));
}

// Whether process `pid` has a file under `directory` open.
bool holds_a_file_in(pid_t pid, const std::string& directory)
{
    std::string descriptors = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
        std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.starts_with(directory + "/"))
            return true;
    }
    return false;
}

// A stop while trawl waits for a command that does not end ends the run;
// the name the command holds is not written again, and the file just
// finished is still handed to its command.
TEST(DriverOutputRing, StopWhileWaitingForACommandEndsTheRun)
{
    workspace ws;
    std::string capture = small_packets(ws, 30000);
    std::string directory = subdirectory(ws, "out");
    std::string marks = subdirectory(ws, "marks");
    std::string endless = script(ws, "endless",
                                 "echo $$ > " + marks +
                                     "/$(basename \"$1\")\n"
                                     "exec sleep 60 </dev/null >/dev/null 2>&1\n");
    fed_run run({"-w", directory + "/out", "-C", "1", "-W", "2", "-z", endless, "-r", capture}, false);
    run.close_input();
    auto started = [&](const char* name) {
        std::string pid = text_of(marks + "/" + name);
        return !pid.empty() && pid.back() == '\n';
    };
    // out1 whole and closed, out0 not open again: trawl is at the wait for
    // out0's command.
    EXPECT_TRUE(eventually([&] {
        return started("out0") && file_size(directory + "/out1") == full_file_size &&
               !holds_a_file_in(run.pid, directory);
    }));
    EXPECT_FALSE(started("out1"));
    kill(run.pid, SIGTERM);
    EXPECT_TRUE(run.read_until(""));
    EXPECT_EQ(run.wait_status(), 0);
    EXPECT_TRUE(started("out1"));
    EXPECT_EQ(run.err, ethernet_banner(capture));
    EXPECT_EQ(directory_contents(directory), (file_contents{
                                                 {"out0", seconds_from(1, records_per_file)},
                                                 {"out1", seconds_from(records_per_file + 1, 2 * records_per_file)},
                                             }));
    for (const char* name : {"out0", "out1"}) {
        pid_t command = static_cast<pid_t>(atoi(text_of(marks + "/" + name).c_str()));
        if (command > 0)
            kill(command, SIGKILL);
    }
}

// The lines of the page's example block that holds `marker`, as a shell
// reads them.
std::string manual_example(const std::string& marker)
{
    std::istringstream page(text_of(TRAWL_SOURCE_DIR "/doc/trawl.1"));
    std::vector<std::string> block;
    bool in_block = false;
    bool found = false;
    for (std::string line; std::getline(page, line);) {
        if (line == ".nf") {
            in_block = true;
            block.clear();
        } else if (line == ".fi") {
            in_block = false;
            if (found)
                break;
        } else if (in_block) {
            block.push_back(line);
            found = found || line.find(marker) != std::string::npos;
        }
    }
    EXPECT_TRUE(found) << marker;
    std::string text;
    for (std::string line : block) {
        for (const auto& [escape, plain] : std::vector<std::pair<std::string, std::string>>{
                 {"\\-", "-"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\e", "\\"}, {"\\&", ""}})
            for (size_t at; (at = line.find(escape)) != std::string::npos;)
                line.replace(at, escape.size(), plain);
        text += line + "\n";
    }
    return text;
}

void replace_once(std::string& text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ASSERT_EQ(text.find(from, at + 1), std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The ring example of the page, run as printed over more files than the ring
// holds, on a capture file instead of eth0 and with files of one million
// bytes instead of a hundred: every finished file is compressed, the
// earlier round's replaced, nothing of it left beside the open file, and
// nothing fails.
TEST(DriverOutputRing, ManualRingExampleKeepsTheRingCompressed)
{
    if (find_program({"/bin/gzip", "/usr/bin/gzip"}) == nullptr)
        GTEST_SKIP() << process_test::not_installed("gzip");
    if (find_program({"/bin/flock", "/usr/bin/flock"}) == nullptr)
        GTEST_SKIP() << process_test::not_installed("flock");
    workspace ws;
    // Records of 1016 bytes: 985 to a file; twelve files and part of a thirteenth.
    constexpr int per_file = 985;
    constexpr int files = 12 * per_file + 500;
    std::vector<frames::record> records;
    for (int second = 1; second <= files; ++second)
        records.push_back({frames::bytes(1000, 0), second});
    std::string capture = ws.capture("big.pcap", records);
    std::string directory = subdirectory(ws, "example");

    std::string example = manual_example("ring\\-gzip <<");
    replace_once(example, "trawl -i eth0 ", std::string(TRAWL_BINARY) + " -r " + capture + " ");
    replace_once(example, " -C 100 ", " -C 1 ");
    // -Z nobody: root writes as nobody, anyone else as themselves.
    std::string dropped;
    user_entry nobody;
    if (getuid() == 0 && !find_user("nobody", &nobody)) {
        replace_once(example, " -Z nobody ", " ");
    } else if (getuid() == 0) {
        dropped = "dropped privs to nobody\n";
        ASSERT_EQ(chmod(ws.directory.c_str(), 0755), 0);
        ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
    }
    result got = process_test::run("/bin/sh", {"-c", "cd \"$0\" || exit 99\n" + example, directory});
    // The commands hold trawl's standard error: the run returns once they end.
    expect_result(got, "", ethernet_banner(capture) + dropped, 0);

    auto seconds_of_file = [&](int number) { return seconds_from(number * per_file + 1, (number + 1) * per_file); };
    std::map<std::string, std::vector<int64_t>> expected = {
        {"ring.pcap0.gz", seconds_of_file(10)},
        {"ring.pcap1.gz", seconds_of_file(11)},
        // Still open at the end; the round before's copy of it is gone.
        {"ring.pcap2", seconds_from(12 * per_file + 1, files)},
    };
    for (int number = 3; number <= 9; ++number)
        expected["ring.pcap" + std::to_string(number) + ".gz"] = seconds_of_file(number);
    std::map<std::string, std::vector<int64_t>> found;
    std::string unpacked = ws.path("unpacked.pcap");
    for (const std::string& name : file_names(directory)) {
        if (name == "ring-gzip")
            continue;
        std::string path = directory + "/" + name;
        if (name.ends_with(".gz")) {
            ASSERT_EQ(process_test::run("/bin/sh", {"-c", "gzip -dc \"$0\" > \"$1\"", path, unpacked}).status, 0);
            path = unpacked;
        }
        found[name] = record_seconds(path);
    }
    EXPECT_EQ(found, expected);
}

} // namespace
