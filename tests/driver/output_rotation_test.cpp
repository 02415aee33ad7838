// Output-file names and rotation, driven through the driver's own functions
// with a clock the test sets.
#include "tests/driver/output_fixture.h"

#include "dissect/core/context.h"
#include "driver/driver.h"

namespace
{

using namespace driver_test;

time_t fake_now = 0;

time_t fake_clock(time_t* out)
{
    if (out != nullptr)
        *out = fake_now;
    return fake_now;
}

// 2023-11-14 22:13:20 UTC
constexpr time_t base_time = 1700000000;

// The driver's process-wide state as a fresh run has it, writing into a
// directory of its own from a dead Ethernet handle.
struct DriverOutput : ::testing::Test {
    workspace ws;
    std::string directory = ws.path("out");
    std::string base = directory + "/out";
    pcap_t* handle = nullptr;
    dissect_context ctx = {};

    void SetUp() override
    {
        ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
        handle = pcap_open_dead(DLT_EN10MB, 262144);
        ASSERT_NE(handle, nullptr);
        driver.capture.store(handle);
        driver.program_name = "trawl";
        driver_clock = fake_clock;
        fake_now = base_time;
        driver.rotate_seconds = 0;
        driver.rotation_count = 0;
        driver.rotation_start = base_time;
        driver.file_number = 0;
        driver.file_size_limit = 0;
        driver.file_limit = 0;
        driver.file_number_width = 0;
        driver.post_rotate_command = nullptr;
        driver.flush_each_packet = 0;
        driver.packets_captured = 0;
        driver.loop_failed = 0;
        driver.output = nullptr;
        choices.write_file = nullptr;
        choices.read_file = nullptr;
        choices.list_file = nullptr;
        choices.list_stream = nullptr;
        choices.print_too = 0;
    }

    // Without the write checks: some tests leave a file that cannot be written.
    void discard_output()
    {
        if (driver.output == nullptr)
            return;
        if (driver.output->DumpFile != nullptr)
            pcap_dump_close(driver.output->DumpFile);
        free(driver.output->CurrentFileName);
        driver.output = nullptr;
    }

    void TearDown() override
    {
        discard_output();
        driver.capture.store(nullptr);
        if (handle != nullptr)
            pcap_close(handle);
        driver_clock = time;
    }

    void limits(int64_t size, int files, int seconds = 0)
    {
        driver.file_size_limit = size;
        driver.file_limit = files;
        driver.file_number_width = digit_count(files);
        driver.rotate_seconds = seconds;
    }

    std::string write_name;

    void start(const std::string& name)
    {
        write_name = name;
        choices.write_file = write_name.c_str();
        set_up_output(&ctx);
        ASSERT_NE(driver.output, nullptr);
    }

    // One 100-byte record (16 of header, 84 of frame) stamped with `second`.
    void packet(int64_t second)
    {
        frames::bytes frame(84, 0);
        pcap_packet_header header = {second, 0, 84, 84};
        output_callback()(driver.output, &header, frame.data());
    }
};

struct name_case {
    const char* what;
    int rotate_seconds;
    const char* name;
    int number;
    int width;
    const char* expected;
};

TEST_F(DriverOutput, FileNames)
{
    const name_case cases[] = {
        {"bare name", 0, "out", 0, 0, "out"},
        {"first of a -W 10 ring", 0, "out", 0, 1, "out0"},
        {"later file without -W", 0, "out", 3, 0, "out3"},
        {"zero-padded to the width", 0, "out", 7, 3, "out007"},
        {"strftime is not applied without -G", 0, "a %Y b;$(c)", 0, 0, "a %Y b;$(c)"},
        {"strftime of the period's start", 60, "cap-%Y%m%d-%H%M%S", 0, 0, "cap-20231114-221320"},
        {"strftime then the number", 60, "cap-%H%M-", 2, 2, "cap-2213-02"},
        {"literal percent", 60, "100%%", 0, 0, "100%"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.what);
        driver.rotate_seconds = c.rotate_seconds;
        char buffer[file_name_limit + 1];
        MakeFilename(buffer, c.name, c.number, c.width);
        EXPECT_STREQ(buffer, c.expected);
    }
}

TEST_F(DriverOutput, FileNamesThatCannotBeMade)
{
    char buffer[file_name_limit + 1];
    EXPECT_EXIT(MakeFilename(buffer, "", 0, 0), ::testing::ExitedWithCode(1),
                "^trawl: an empty string is not a valid file name\n$");
    std::string longest(file_name_limit, 'x');
    EXPECT_EXIT(MakeFilename(buffer, longest.c_str(), 1, 0), ::testing::ExitedWithCode(1),
                "^trawl: too many output files or filename is too long \\(> 4096\\)\n$");
    // Exactly fits: no number appended.
    MakeFilename(buffer, longest.c_str(), 0, 0);
    EXPECT_EQ(strlen(buffer), longest.size());
    driver.rotate_seconds = 60;
    std::string expands(3000, 'Y');
    for (size_t i = 0; i < expands.size(); i += 2)
        expands[i] = '%';
    EXPECT_EXIT(MakeFilename(buffer, expands.c_str(), 0, 0), ::testing::ExitedWithCode(1),
                "^trawl: MakeFilename: strftime\n$");
}

struct ring_case {
    const char* what;
    int file_limit;
    file_contents files;
};

// A limit of 250 bytes takes three 100-byte records after the 24-byte header:
// the size is measured before each record is added.
TEST_F(DriverOutput, SizeRotationNamesAndRingOrder)
{
    const ring_case cases[] = {
        {"without -W every file is kept",
         0,
         {{"out", {1, 2, 3}}, {"out1", {4, 5, 6}}, {"out2", {7, 8, 9}}, {"out3", {10}}}},
        {"-W 3 overwrites the oldest", 3, {{"out0", {10}}, {"out1", {4, 5, 6}}, {"out2", {7, 8, 9}}}},
        {"-W 1 rewrites one file", 1, {{"out", {10}}}},
        {"-W 11 pads to two digits",
         11,
         {{"out00", {1, 2, 3}}, {"out01", {4, 5, 6}}, {"out02", {7, 8, 9}}, {"out03", {10}}}},
    };
    for (const ring_case& c : cases) {
        SCOPED_TRACE(c.what);
        limits(250, c.file_limit);
        driver.file_number = 0;
        start(base);
        char* name_buffer = driver.output->CurrentFileName;
        for (int second = 1; second <= 10; ++second)
            packet(second);
        // The rotated names reuse one buffer.
        EXPECT_EQ(driver.output->CurrentFileName, name_buffer);
        close_current_output();
        EXPECT_EQ(directory_contents(directory), c.files);
        discard_output();
        for (const std::string& name : file_names(directory))
            unlink((directory + "/" + name).c_str());
    }
}

TEST_F(DriverOutput, TimeRotationStartsAPeriodAtThePacketThatEndsTheLast)
{
    limits(0, 0, 60);
    start(base + "-%H%M%S");
    fake_now = base_time + 10;
    packet(1);
    fake_now = base_time + 59;
    packet(2);
    // A quiet spell rotates only when a packet comes.
    fake_now = base_time + 75;
    packet(3);
    fake_now = base_time + 134;
    packet(4);
    fake_now = base_time + 135;
    packet(5);
    close_current_output();
    EXPECT_EQ(directory_contents(directory), (file_contents{
                                                 {"out-221320", {1, 2}},
                                                 {"out-221435", {3, 4}},
                                                 {"out-221535", {5}},
                                             }));
    EXPECT_EQ(driver.rotation_count, 2);
}

TEST_F(DriverOutput, TimeAndSizeRotationTogether)
{
    // A new period starts the numbers again; -W limits each period's ring.
    limits(250, 2, 60);
    start(base + "-%M-");
    for (int second = 1; second <= 4; ++second)
        packet(second);
    fake_now = base_time + 60;
    packet(5);
    close_current_output();
    EXPECT_EQ(directory_contents(directory), (file_contents{
                                                 {"out-13-0", {1, 2, 3}},
                                                 {"out-13-1", {4}},
                                                 {"out-14-0", {5}},
                                             }));
}

struct limit_case {
    const char* what;
    const char* read_file;
    int loop_failed;
    int status;
    const char* error;
};

TEST_F(DriverOutput, TimeRotationEndsTheRunAtTheFileLimit)
{
    const limit_case cases[] = {
        {"reading a file: no statistics", "in.pcap", 0, 0, "^Maximum file limit reached: 2\n$"},
        {"an earlier list file failed", "in.pcap", 1, 1, "^Maximum file limit reached: 2\n$"},
        // A live capture asks its source; a dead handle has none to give.
        {"live: statistics follow", nullptr, 0, 0, "^Maximum file limit reached: 2\npcap_stats: .*\n$"},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.what);
        choices.read_file = c.read_file;
        driver.loop_failed = c.loop_failed;
        limits(0, 2, 60);
        // Nothing left in the buffer that both the dying child and this process would write.
        driver.flush_each_packet = 1;
        start(base + "-%H%M%S");
        packet(1);
        fake_now += 60;
        packet(2);
        fake_now += 60;
        EXPECT_EXIT(packet(3), ::testing::ExitedWithCode(c.status), c.error);
        close_current_output();
        discard_output();
        fake_now = base_time;
        driver.rotation_start = base_time;
        driver.rotation_count = 0;
    }
    // What the exiting child left: two closed files, the third packet in none.
    EXPECT_EQ(directory_contents(directory), (file_contents{
                                                 {"out-221320", {1}},
                                                 {"out-221420", {2}},
                                             }));
}

TEST_F(DriverOutput, ClockFailureIsFatal)
{
    limits(0, 0, 60);
    start(base);
    driver_clock = [](time_t*) -> time_t {
        errno = EOVERFLOW;
        return -1;
    };
    EXPECT_EXIT(packet(1), ::testing::ExitedWithCode(1),
                "^trawl: dump_packet_and_trunc: can't get current_time: Value too large for defined data type\n$");
}

// The file is opened inside each dying child: the test framework flushes every
// stream before it forks, which would meet the error first.
TEST_F(DriverOutput, WriteErrorFoundAtRotationFlushAndClose)
{
    const std::string full = "^trawl: error writing /dev/full: No space left on device\n$";
    // -W 1 keeps the name, so the rotation closes the full device to open it again.
    limits(10, 1);
    EXPECT_EXIT(
        {
            start("/dev/full");
            packet(1);
        },
        ::testing::ExitedWithCode(1), full);
    limits(0, 0);
    EXPECT_EXIT(
        {
            start("/dev/full");
            packet(1);
            flush_current_output();
        },
        ::testing::ExitedWithCode(1), full);
    EXPECT_EXIT(
        {
            start("/dev/full");
            packet(1);
            close_current_output();
        },
        ::testing::ExitedWithCode(1), full);
}

} // namespace
