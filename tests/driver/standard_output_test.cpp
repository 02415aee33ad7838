// Standard output that cannot be written: the run says so and fails, whether
// the loss shows while packets are printed or only at the last flush.
#include "tests/driver/driver_fixture.h"

namespace
{

using namespace driver_test;

TEST(DriverStandardOutput, FailedWritesEndTheRunWithStatus14)
{
    workspace ws;
    std::string three = ws.three_udp();
    // More than one buffer of lines, so the first failure comes mid-run.
    std::vector<frames::record> records;
    for (int i = 0; i < 2000; ++i)
        records.push_back({udp_frame(), i % 60});
    std::string many = ws.capture("many.pcap", records);

    struct {
        const char* name;
        std::vector<std::string> args;
        std::string banner;
    } cases[] = {
        {"printed at the end", {"-n", "-r", three}, ethernet_banner(three)},
        {"printed mid-run", {"-n", "-r", many}, ethernet_banner(many)},
        {"line-buffered", {"-l", "-n", "-r", three}, ethernet_banner(three)},
        {"hex dump", {"-n", "-x", "-r", three}, ethernet_banner(three)},
        {"count only", {"--count", "-r", three}, ethernet_banner(three)},
        {"line-buffered count", {"-l", "--count", "-r", many}, ethernet_banner(many)},
        {"version", {"--version"}, ""},
    };
    struct {
        const char* name;
        process_test::run_options options;
        std::string reason;
    } outputs[] = {
        {"full device", {.stdout_path = "/dev/full"}, "No space left on device"},
        {"closed", {.stdout_closed = true}, "Bad file descriptor"},
    };
    for (const auto& output : outputs)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + output.name);
            expect_result(process_test::run_trawl(c.args, output.options), "",
                          c.banner + "trawl: Unable to write output: " + output.reason + "\n", 14);
        }
}

} // namespace
