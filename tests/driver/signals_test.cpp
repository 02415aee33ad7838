// Stopping signals, seen from outside on a capture read from a pipe.
#include "tests/driver/fed_run.h"

#include "driver/driver.h"

#include <csignal>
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
