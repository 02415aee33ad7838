// Stopping signals, seen from outside on a capture read from a pipe.
#include "tests/driver/fed_run.h"

#include "driver/driver.h"

#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

namespace
{

using namespace driver_test;

TEST(DriverSignals, HangUpIgnoredByTheCallerStaysIgnored)
{
    signal(SIGPIPE, SIG_IGN);
    fed_run run({"-l", "-n", "-r", "-"}, true);
    run.feed(frames::concat({file_header(), one_record(1)}));
    ASSERT_TRUE(run.read_until(udp_line(1)));
    kill(run.pid, SIGHUP);
    run.feed(one_record(2));
    ASSERT_TRUE(run.read_until(udp_line(2)));
    run.close_input();
    ASSERT_TRUE(run.read_until(""));
    EXPECT_EQ(run.out, udp_line(1) + udp_line(2));
    EXPECT_EQ(run.wait_status(), 0);
}

TEST(DriverSignals, HangUpOtherwiseStopsTheRun)
{
    signal(SIGPIPE, SIG_IGN);
    // Stopped while the reader waits for the next record, or for the rest of one.
    const frames::bytes next = one_record(2);
    for (int stop : {SIGHUP, SIGINT, SIGTERM})
        for (size_t part : {size_t{0}, size_t{10}, next.size() - 1}) {
            SCOPED_TRACE(std::to_string(stop) + ", " + std::to_string(part) + " bytes of the next record");
            fed_run run({"-l", "-n", "-r", "-"}, false);
            run.feed(frames::concat({file_header(), one_record(1)}));
            ASSERT_TRUE(run.read_until(udp_line(1)));
            if (part != 0) {
                run.feed(frames::bytes(next.begin(), next.begin() + static_cast<ptrdiff_t>(part)));
                // Time to take them in and wait again.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            kill(run.pid, stop);
            // The run ends while its input is still open, as a stopped capture
            // does: a newline after the last packet, no error, status 0.
            ASSERT_TRUE(run.read_until(""));
            EXPECT_EQ(run.out, udp_line(1) + "\n");
            EXPECT_EQ(run.err, ethernet_banner("-"));
            EXPECT_EQ(run.wait_status(), 0);
        }
}

// The process runs trawl and has its own handler for the signal.
bool catches(pid_t pid, int signal_number)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name != "trawl")
        return false;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1) & 1) != 0;
    return false;
}

frames::bytes pcapng_section_header()
{
    return frames::from_hex("0a0d0d0a 1c000000 4d3c2b1a 0100 0000 ffffffffffffffff 1c000000");
}

// A stop while the input has not yet delivered the file's headers, or the
// list its first name, ends the run as a stop ends a capture: a newline, no
// error, status 0.
TEST(DriverSignals, StopBeforeTheFileHeadersArrive)
{
    signal(SIGPIPE, SIG_IGN);
    const frames::bytes header = file_header();
    const std::string empty_lines = "\n\r\n";
    const std::string part_of_a_name = "/tmp/a.pc";
    struct case_row {
        const char* what;
        const char* option;
        frames::bytes delivered;
    };
    const std::vector<case_row> cases = {
        {"nothing", "-r", {}},
        {"part of the pcap header", "-r", frames::bytes(header.begin(), header.begin() + 10)},
        {"a pcapng section without its interface", "-r", pcapng_section_header()},
        {"no list", "-V", {}},
        {"a list of empty lines", "-V", frames::bytes(empty_lines.begin(), empty_lines.end())},
        {"part of the first name", "-V", frames::bytes(part_of_a_name.begin(), part_of_a_name.end())},
    };
    for (int stop : {SIGINT, SIGTERM})
        for (const case_row& row : cases)
            for (bool count : {false, true}) {
                SCOPED_TRACE(std::to_string(stop) + ", " + row.what + (count ? ", --count" : ""));
                std::vector<std::string> args = {"-l", "-n", row.option, "-"};
                if (count)
                    args.insert(args.begin(), "--count");
                fed_run run(args, false);
                ASSERT_TRUE(wait_until([&] { return catches(run.pid, stop); }));
                if (!row.delivered.empty()) {
                    run.feed(row.delivered);
                    ASSERT_TRUE(wait_until([&] { return run.unread() == 0; }));
                }
                kill(run.pid, stop);
                ASSERT_TRUE(run.read_until(""));
                EXPECT_EQ(run.out, count ? "\n0 packets\n" : "\n");
                EXPECT_EQ(run.err, "");
                EXPECT_EQ(run.wait_status(), 0);
            }
}

// A FIFO keeps the run waiting at its open: a list or a capture file for its
// writer, an output file for its reader. A stop meanwhile ends the run as a
// stop does, with nothing written.
TEST(DriverSignals, StopWhileAFifoWaitsAtItsOpen)
{
    workspace ws;
    const std::string input = ws.three_udp();
    const std::string fifo = ws.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct case_row {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    const std::vector<case_row> cases = {
        {{"-l", "-n", "-V", fifo}, "\n", ""},
        {{"-l", "-n", "-r", fifo}, "\n", ""},
        {{"-r", input, "-w", fifo}, "", ethernet_banner(input)},
        {{"-r", input, "-w", fifo, "--print"}, "", ethernet_banner(input)},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE(row.args[2] + " " + row.args[3] + (row.args.size() > 4 ? " " + row.args[4] : ""));
        fed_run run(row.args, false);
        ASSERT_TRUE(wait_until([&] { return catches(run.pid, SIGINT) && waits_in(run.pid, SYS_openat); }));
        kill(run.pid, SIGINT);
        ASSERT_TRUE(run.read_until(""));
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(run.err, row.err);
        EXPECT_EQ(run.wait_status(), 0);
    }
}

// What the descriptor gives until its writer closes it, or until a bound
// for a hung run has passed.
std::string read_to_end(int fd)
{
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd input = {fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&input, 1, static_cast<int>(left.count())) < 0)
            return got;
        char buffer[65536];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return got;
        got.append(buffer, static_cast<size_t>(n));
    }
}

// The output's reader stops reading, and the run waits to write to it. A stop
// then still writes the packet being written, whenever the reader takes it,
// and ends the run after it: whole packets, and the newline after printed
// ones. A second stop ends the run at once, the write given up: the output is
// cut short, so the run ends as a write error on that output does, never with
// status 0.
TEST(DriverSignals, StopWhileTheOutputsReaderHasStoppedReading)
{
    signal(SIGPIPE, SIG_IGN);
    workspace ws;
    constexpr size_t packets = 30000;
    const std::string input = ws.capture("big.pcap", std::vector<frames::record>(packets, {udp_frame(), 1}));
    const frames::bytes input_bytes = frames::read_file(input);
    const std::string file(input_bytes.begin(), input_bytes.end());
    const size_t record_size = 16 + udp_frame().size();
    std::string text;
    for (size_t i = 0; i < packets; ++i)
        text += udp_line(1);
    const std::string fifo = ws.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const std::string given_up = strerror(ECANCELED);
    struct sink {
        const char* what;
        std::vector<std::string> args;
        bool to_fifo;
        // After a second stop.
        std::string message;
        int status;
    };
    const std::vector<sink> sinks = {
        {"text", {"-n", "-r", input}, false, "trawl: Unable to write output: " + given_up + "\n", 14},
        {"-w -", {"-r", input, "-w", "-"}, false, "trawl: error writing standard output: " + given_up + "\n", 1},
        {"-w FIFO", {"-r", input, "-w", fifo}, true, "trawl: error writing " + fifo + ": " + given_up + "\n", 1},
    };
    for (const sink& s : sinks)
        for (const std::vector<int>& stops :
             std::vector<std::vector<int>>{{SIGINT}, {SIGINT, SIGINT}, {SIGINT, SIGTERM}}) {
            SCOPED_TRACE(std::string(s.what) + ", " + std::to_string(stops.size()) + " stops");
            fed_run run(s.args, false);
            int reader = -1;
            if (s.to_fifo) {
                ASSERT_TRUE(wait_until([&] { return waits_in(run.pid, SYS_openat); }));
                reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                ASSERT_GE(reader, 0);
                ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);
            }
            // The first stop leaves the write waiting for the reader.
            ASSERT_TRUE(stop_while_writing(run.pid, stops[0]));
            ASSERT_TRUE(writes_on_after(run.pid, stops[0]));
            if (stops.size() > 1) {
                ASSERT_TRUE(stop_while_writing(run.pid, stops[1]));
            }
            int status = -1;
            std::string message;
            int expected_status = 0;
            if (stops.size() == 1) {
                // Taken up again, the reader gets the rest and the run ends.
                std::string written = s.to_fifo ? read_to_end(reader) : "";
                ASSERT_TRUE(run.read_until(""));
                status = run.wait_status();
                if (!s.to_fifo)
                    written = run.out;
                if (s.args[0] == "-n") {
                    ASSERT_GT(written.size(), 1u);
                    EXPECT_EQ(written.back(), '\n');
                    written.pop_back();
                    EXPECT_EQ(written.size() % udp_line(1).size(), 0u);
                    EXPECT_LT(written.size(), text.size());
                    EXPECT_EQ(written, text.substr(0, written.size()));
                } else {
                    ASSERT_GE(written.size(), 24u);
                    EXPECT_EQ((written.size() - 24) % record_size, 0u);
                    EXPECT_LT(written.size(), file.size());
                    EXPECT_EQ(written, file.substr(0, written.size()));
                }
            } else {
                status = run.status_without_reading();
                ASSERT_NE(status, -1) << "the second stop did not end the run";
                std::string written = s.to_fifo ? read_to_end(reader) : "";
                ASSERT_TRUE(run.read_until(""));
                if (!s.to_fifo)
                    written = run.out;
                const std::string& whole = s.args[0] == "-n" ? text : file;
                EXPECT_LT(written.size(), whole.size());
                EXPECT_EQ(written, whole.substr(0, written.size()));
                message = s.message;
                expected_status = s.status;
            }
            if (reader != -1)
                close(reader);
            EXPECT_EQ(run.err, ethernet_banner(input) + message);
            EXPECT_EQ(status, expected_status);
        }
}

// Every packet has been taken, and only the writing of the last records
// waits for a reader that takes 4 KiB at a time. A stop there changes
// nothing: the file is written whole. A second one leaves it cut short, and
// the run ends as a write error does.
TEST(DriverSignals, StopWhileTheLastRecordsWaitForTheReader)
{
    signal(SIGPIPE, SIG_IGN);
    workspace ws;
    const std::string input = ws.capture("small.pcap", std::vector<frames::record>(200, {udp_frame(), 1}));
    const frames::bytes input_bytes = frames::read_file(input);
    const std::string file(input_bytes.begin(), input_bytes.end());
    const std::string fifo = ws.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::vector<int>& stops : std::vector<std::vector<int>>{{SIGINT}, {SIGINT, SIGINT}, {SIGINT, SIGTERM}}) {
        SCOPED_TRACE(std::to_string(stops.size()) + " stops");
        // A pipe smaller than the capture, before the run opens it.
        int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ASSERT_EQ(fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
        ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);
        ASSERT_GT(file.size(), 2 * 4096u);
        fed_run run({"-r", input, "-w", fifo}, false);
        ASSERT_TRUE(stop_while_writing(run.pid, stops[0]));
        ASSERT_TRUE(writes_on_after(run.pid, stops[0]));
        if (stops.size() > 1) {
            ASSERT_TRUE(stop_while_writing(run.pid, stops[1]));
        }
        if (stops.size() == 1) {
            EXPECT_EQ(read_to_end(reader), file);
            ASSERT_TRUE(run.read_until(""));
            EXPECT_EQ(run.err, ethernet_banner(input));
            EXPECT_EQ(run.wait_status(), 0);
        } else {
            const int status = run.status_without_reading();
            const std::string written = read_to_end(reader);
            EXPECT_LT(written.size(), file.size());
            EXPECT_EQ(written, file.substr(0, written.size()));
            ASSERT_TRUE(run.read_until(""));
            EXPECT_EQ(run.err,
                      ethernet_banner(input) + "trawl: error writing " + fifo + ": " + strerror(ECANCELED) + "\n");
            EXPECT_EQ(status, 1);
        }
        close(reader);
    }
}

// A stop while the next file of a list keeps the run waiting for its headers
// ends the run after the files read so far.
TEST(DriverSignals, StopWhileTheNextListFileIsAwaited)
{
    signal(SIGPIPE, SIG_IGN);
    workspace ws;
    std::string first = ws.capture("a.pcap", {{udp_frame(), 1}});
    std::string fifo = ws.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string list = ws.text("list", first + "\n" + fifo + "\n");
    fed_run run({"-l", "-n", "-V", list}, false);
    ASSERT_TRUE(run.read_until(udp_line(1)));
    // Opened for writing once trawl has opened it for reading.
    int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const frames::bytes header = file_header();
    ASSERT_EQ(write(writer, header.data(), 10), 10);
    int unread = -1;
    ASSERT_TRUE(wait_until([&] { return ioctl(writer, FIONREAD, &unread) == 0 && unread == 0; }));
    kill(run.pid, SIGINT);
    ASSERT_TRUE(run.read_until(""));
    close(writer);
    EXPECT_EQ(run.out, udp_line(1) + "\n");
    EXPECT_EQ(run.err, ethernet_banner(first));
    EXPECT_EQ(run.wait_status(), 0);
}

// A pipe left non-blocking waits for a header that comes late, and in pieces,
// as it waits for its records.
TEST(DriverSignals, NonBlockingPipeWaitsForItsHeader)
{
    signal(SIGPIPE, SIG_IGN);
    fed_run run({"-l", "-n", "-r", "-"}, false, true);
    ASSERT_TRUE(wait_until([&] { return catches(run.pid, SIGINT); }));
    const frames::bytes header = file_header();
    for (size_t from = 0; from < header.size(); from += 10) {
        size_t to = std::min(header.size(), from + 10);
        run.feed(
            frames::bytes(header.begin() + static_cast<ptrdiff_t>(from), header.begin() + static_cast<ptrdiff_t>(to)));
        ASSERT_TRUE(wait_until([&] { return run.unread() == 0; }));
    }
    ASSERT_TRUE(run.read_error_until(ethernet_banner("-")));
    run.feed(one_record(1));
    ASSERT_TRUE(run.read_until(udp_line(1)));
    run.close_input();
    ASSERT_TRUE(run.read_until(""));
    EXPECT_EQ(run.out, udp_line(1));
    EXPECT_EQ(run.err, ethernet_banner("-"));
    EXPECT_EQ(run.wait_status(), 0);
}

// The user signals: SIGUSR2 is taken (and, with nothing written, does nothing);
// SIGUSR1 is only taken for live captures, so it ends a file read by default.
TEST(DriverSignals, UserSignalsWhileReadingAFile)
{
    signal(SIGPIPE, SIG_IGN);
    fed_run quiet({"-l", "-n", "-r", "-"}, false);
    quiet.feed(frames::concat({file_header(), one_record(1)}));
    ASSERT_TRUE(quiet.read_until(udp_line(1)));
    kill(quiet.pid, SIGUSR2);
    quiet.feed(one_record(2));
    ASSERT_TRUE(quiet.read_until(udp_line(2)));
    quiet.close_input();
    ASSERT_TRUE(quiet.read_until(""));
    EXPECT_EQ(quiet.out, udp_line(1) + udp_line(2));
    EXPECT_EQ(quiet.wait_status(), 0);

    fed_run ended({"-l", "-n", "-r", "-"}, false);
    ended.feed(frames::concat({file_header(), one_record(1)}));
    ASSERT_TRUE(ended.read_until(udp_line(1)));
    kill(ended.pid, SIGUSR1);
    EXPECT_EQ(ended.wait_status(), 128 + SIGUSR1);
}

// Post-rotate commands end on their own; collecting one never waits for another.
TEST(DriverSignals, FinishedChildrenAreCollectedWithoutWaitingForTheOthers)
{
    pid_t quick = fork();
    if (quick == 0)
        _exit(0);
    pid_t slow = fork();
    if (slow == 0) {
        pause();
        _exit(0);
    }
    // The quick one has ended once it can be seen as a zombie.
    siginfo_t info = {};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(quick), &info, WEXITED | WNOWAIT), 0);

    driver.children_exited = 1;
    collect_finished_children();
    EXPECT_EQ(driver.children_exited, 0);
    EXPECT_EQ(waitpid(quick, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(waitpid(slow, nullptr, WNOHANG), 0);

    kill(slow, SIGKILL);
    EXPECT_EQ(waitpid(slow, nullptr, 0), slow);
}

} // namespace
