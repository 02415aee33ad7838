#include "capture/pcap.h"
#include "capture/savefile.h"
#include "tests/capture/capture_fixture.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

using namespace capture_test;

namespace
{

// Three Ethernet records whose first byte numbers them.
std::vector<uint8_t> three_packets()
{
    byte_writer w = pcap_file(false, 0xA1B2C3D4, 2, 4, 1500, 1);
    for (uint8_t i = 1; i <= 3; ++i)
        pcap_record(w, i, 0, 4, 4, {i, 0, 0, 0});
    return w.bytes;
}

struct breaking_reader {
    pcap_t* handle;
    int break_at;
    std::vector<int> seen;
};

void break_on(void* user, const pcap_packet_header*, const uint8_t* bytes)
{
    auto* reader = static_cast<breaking_reader*>(user);
    reader->seen.push_back(bytes[0]);
    if (bytes[0] == reader->break_at)
        pcap_breakloop(reader->handle);
}

} // namespace

TEST(SavefileLoop, CountsAndEnd)
{
    struct {
        int count;
        int result;
        std::vector<int> first, second;
    } cases[] = {
        {5, 0, {1, 2, 3}, {}},
        {2, 0, {1, 2}, {3}},
        {-1, 0, {1, 2, 3}, {}},
        {0, 0, {1, 2, 3}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        memory_capture file(three_packets());
        breaking_reader reader = {file.handle, 0, {}};
        EXPECT_EQ(pcap_loop(file.handle, c.count, break_on, &reader), c.result);
        EXPECT_EQ(reader.seen, c.first);
        reader.seen.clear();
        EXPECT_EQ(pcap_loop(file.handle, -1, break_on, &reader), 0);
        EXPECT_EQ(reader.seen, c.second);
    }
}

TEST(SavefileLoop, BreakInsideAndAtTheEndOfABatch)
{
    memory_capture file(three_packets());
    breaking_reader reader = {file.handle, 2, {}};
    EXPECT_EQ(pcap_loop(file.handle, -1, break_on, &reader), PCAP_ERROR_BREAK);
    EXPECT_EQ(reader.seen, (std::vector<int>{1, 2}));
    EXPECT_FALSE(pcap_is_swapped(file.handle) < 0);
    reader.seen.clear();
    EXPECT_EQ(pcap_loop(file.handle, -1, break_on, &reader), 0); // the flag was cleared
    EXPECT_EQ(reader.seen, (std::vector<int>{3}));

    // Broken from the last packet the count wants: the loop still ends well,
    // and the next one stops at once.
    memory_capture again(three_packets());
    breaking_reader last = {again.handle, 2, {}};
    EXPECT_EQ(pcap_loop(again.handle, 2, break_on, &last), 0);
    last.seen.clear();
    EXPECT_EQ(pcap_loop(again.handle, -1, break_on, &last), PCAP_ERROR_BREAK);
    EXPECT_TRUE(last.seen.empty());
    EXPECT_EQ(pcap_loop(again.handle, -1, break_on, &last), 0);
    EXPECT_EQ(last.seen, (std::vector<int>{3}));
}

namespace
{

pcap_t* handle_to_break = nullptr;

void break_on_signal(int)
{
    pcap_breakloop(handle_to_break);
}

struct seen_packets {
    std::vector<int> first_bytes;
    std::atomic<bool> any{false};
};

void note_packet(void* user, const pcap_packet_header*, const uint8_t* bytes)
{
    auto* seen = static_cast<seen_packets*>(user);
    seen->first_bytes.push_back(bytes[0]);
    seen->any = true;
}

// The state letter of a thread of this process: 'S' while it sleeps in a
// system call.
char thread_state(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t name_end = text.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= text.size() ? '?' : text[name_end + 2];
}

void write_all(int fd, const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    ASSERT_EQ(write(fd, bytes.data() + from, to - from), static_cast<ssize_t>(to - from));
}

} // namespace

// A capture read from a pipe or a FIFO that stays open: a break ends the read
// that waits for input, between records or inside one, as a break and not a
// read error, whether its signal interrupted the wait or came just before it
// and interrupted nothing (here a request from another thread). A record that
// had partly arrived is delivered whole once the rest comes.
TEST(SavefileLoop, BreakEndsAReadThatWaitsForInput)
{
    byte_writer ng{false, {}};
    pcapng_block(ng, 0x0A0D0D0A, pcapng_shb_body(false));
    pcapng_block(ng, 1, pcapng_idb_body(false, 1, 1500));
    pcapng_block(ng, 6, pcapng_epb_body(false, 0, 1000000, 4, 4, {1, 0, 0, 0}));
    const size_t second_block = ng.bytes.size();
    pcapng_block(ng, 6, pcapng_epb_body(false, 0, 2000000, 4, 4, {2, 0, 0, 0}));
    std::vector<uint8_t> pcap = three_packets();
    pcap.resize(24 + 2 * (16 + 4));
    const size_t second_record = 24 + 16 + 4;
    struct {
        const char* name;
        const std::vector<uint8_t>& file;
        size_t written; // before the break; the rest comes after it
    } cases[] = {
        {"pcap, between records", pcap, second_record},
        {"pcap, inside a record", pcap, second_record + 10},
        {"pcap, one byte short", pcap, pcap.size() - 1},
        {"pcapng, between blocks", ng.bytes, second_block},
        {"pcapng, one byte short", ng.bytes, ng.bytes.size() - 1},
    };
    struct sigaction action = {};
    action.sa_handler = break_on_signal; // no SA_RESTART: the wait is interrupted
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    const std::string fifo = process_test::temporary_directory() + "/capture";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& c : cases)
        for (bool by_name : {false, true})
            for (bool by_signal : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (by_name ? ", a FIFO" : ", a pipe") +
                             (by_signal ? ", by a signal" : ", by a request"));
                // A FIFO opened for writing first, so that opening it for
                // reading does not wait.
                int ends[2];
                if (by_name) {
                    ends[1] = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
                    ASSERT_GE(ends[1], 0);
                } else {
                    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
                }
                write_all(ends[1], c.file, 0, c.written);
                char errbuf[PCAP_ERRBUF_SIZE] = {};
                pcap_t* handle = by_name ? pcap_open_savefile(fifo.c_str(), errbuf)
                                         : pcap_open_savefile_stream(fdopen(ends[0], "rb"), errbuf);
                ASSERT_NE(handle, nullptr) << errbuf;
                handle_to_break = handle;

                seen_packets seen;
                std::atomic<bool> returned{false};
                bool rest_written = false;
                const pid_t reader = gettid();
                const pthread_t reader_thread = pthread_self();
                std::thread breaker([&] {
                    // Once the first packet is out and the reader sleeps, it
                    // waits for the next.
                    while (!returned && (!seen.any || thread_state(reader) != 'S'))
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    if (returned)
                        return;
                    if (by_signal)
                        pthread_kill(reader_thread, SIGUSR1);
                    else
                        pcap_breakloop(handle);
                    // A reader still waiting gets the rest, so that the test
                    // fails instead of hanging.
                    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (!returned && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    if (!returned) {
                        write_all(ends[1], c.file, c.written, c.file.size());
                        rest_written = true;
                    }
                });
                int status = pcap_loop(handle, -1, note_packet, &seen);
                returned = true;
                breaker.join();
                EXPECT_EQ(status, PCAP_ERROR_BREAK) << pcap_error_text(handle);
                EXPECT_EQ(seen.first_bytes, std::vector<int>{1});

                if (!rest_written)
                    write_all(ends[1], c.file, c.written, c.file.size());
                close(ends[1]);
                EXPECT_EQ(pcap_loop(handle, -1, note_packet, &seen), 0) << pcap_error_text(handle);
                EXPECT_EQ(seen.first_bytes, (std::vector<int>{1, 2}));
                pcap_close(handle);
            }
    sigaction(SIGUSR1, &previous, nullptr);
    unlink(fifo.c_str());
}

// An open that waits for a file's headers on a pipe: the reader is asleep
// and has taken all that was written.
bool waits_with_nothing_unread(pid_t reader, int write_end)
{
    int unread = -1;
    return thread_state(reader) == 'S' && ioctl(write_end, FIONREAD, &unread) == 0 && unread == 0;
}

TEST(SavefileOpen, BreakEndsAnOpenThatWaitsForTheHeaders)
{
    byte_writer ng{false, {}};
    pcapng_block(ng, 0x0A0D0D0A, pcapng_shb_body(false));
    const size_t section_only = ng.bytes.size();
    pcapng_block(ng, 1, pcapng_idb_body(false, 1, 1500));
    const std::vector<uint8_t> pcap = three_packets();
    struct {
        const char* name;
        const std::vector<uint8_t>& file;
        size_t written;
    } cases[] = {
        {"nothing", pcap, 0},
        {"part of the pcap header", pcap, 10},
        {"a pcapng section without its interface", ng.bytes, section_only},
    };
    for (const auto& c : cases)
        for (bool nonblocking : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (nonblocking ? ", non-blocking" : ""));
            int ends[2];
            ASSERT_EQ(pipe2(ends, O_CLOEXEC | (nonblocking ? O_NONBLOCK : 0)), 0);
            write_all(ends[1], c.file, 0, c.written);
            std::atomic<bool> returned{false};
            bool rest_written = false;
            const pid_t reader = gettid();
            std::thread breaker([&] {
                while (!returned && !waits_with_nothing_unread(reader, ends[1]))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                pcap_break_open();
                // A reader still waiting gets the rest, so that the test fails
                // instead of hanging.
                auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!returned && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (!returned) {
                    write_all(ends[1], c.file, c.written, c.file.size());
                    rest_written = true;
                }
            });
            char errbuf[PCAP_ERRBUF_SIZE] = {};
            FILE* stream = fdopen(ends[0], "rb");
            pcap_t* handle = pcap_open_savefile_stream(stream, errbuf);
            returned = true;
            breaker.join();
            EXPECT_EQ(handle, nullptr);
            EXPECT_FALSE(rest_written);
            EXPECT_STREQ(errbuf, "a break ended the wait for the file's headers");
            // A failed open leaves the stream to its caller.
            if (handle != nullptr)
                pcap_close(handle);
            else
                fclose(stream);
            close(ends[1]);
            pcap_allow_open();
        }
}

// The header comes late and in pieces on a pipe left non-blocking; the open
// waits for it as a read of the records waits.
TEST(SavefileOpen, NonBlockingPipeWaitsForTheHeader)
{
    const std::vector<uint8_t> pcap = three_packets();
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    const pid_t reader = gettid();
    std::thread writer([&] {
        for (size_t from = 0; from < 24; from += 10) {
            // The open is asleep, waiting for more.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!waits_with_nothing_unread(reader, ends[1]) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            write_all(ends[1], pcap, from, std::min<size_t>(24, from + 10));
        }
        write_all(ends[1], pcap, 24, pcap.size());
        close(ends[1]);
    });
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    FILE* stream = fdopen(ends[0], "rb");
    pcap_t* handle = pcap_open_savefile_stream(stream, errbuf);
    writer.join();
    ASSERT_NE(handle, nullptr) << errbuf;
    seen_packets seen;
    EXPECT_EQ(pcap_loop(handle, -1, note_packet, &seen), 0) << pcap_error_text(handle);
    EXPECT_EQ(seen.first_bytes, (std::vector<int>{1, 2, 3}));
    pcap_close(handle);
}

TEST(SavefileLoop, FilterInUserSpace)
{
    memory_capture file(three_packets());
    // Keep the packets whose first byte is not 2.
    bpf_instruction code[] = {{BPF_LD | BPF_B | BPF_ABS, 0, 0, 0},
                              {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 2},
                              {BPF_RET | BPF_K, 0, 0, 0},
                              {BPF_RET | BPF_K, 0, 0, 65535}};
    filter_program program = {4, code};
    ASSERT_EQ(pcap_setfilter(file.handle, &program), 0);
    read_result r = read_all(file.handle);
    ASSERT_EQ(r.packets.size(), 2u);
    EXPECT_EQ(r.packets[1].bytes[0], 3);

    memory_capture none(three_packets());
    bpf_instruction reject[] = {{BPF_RET | BPF_K, 0, 0, 0}};
    filter_program nothing = {1, reject};
    ASSERT_EQ(pcap_setfilter(none.handle, &nothing), 0);
    r = read_all(none.handle);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.packets.empty());

    // A lone "ret #k" is answered without running the program.
    memory_capture all(three_packets());
    bpf_instruction accept[] = {{BPF_RET | BPF_K, 0, 0, 1}};
    filter_program everything = {1, accept};
    ASSERT_EQ(pcap_setfilter(all.handle, &everything), 0);
    r = read_all(all.handle);
    ASSERT_EQ(r.packets.size(), 3u);
    EXPECT_EQ(r.packets[2].bytes[0], 3);

    filter_program invalid = {1, code};
    EXPECT_EQ(pcap_setfilter(none.handle, &invalid), -1);
    EXPECT_STREQ(pcap_error_text(none.handle), "BPF program is not valid");
}

TEST(SavefileLoop, OnePacketReads)
{
    memory_capture file(three_packets());
    pcap_packet_header header;
    const uint8_t* bytes = pcap_next_packet(file.handle, &header);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(header.seconds, 1);
    pcap_packet_header* slot;
    ASSERT_EQ(pcap_fetch_packet(file.handle, &slot, &bytes), 1);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(slot->seconds, 2);
    ASSERT_EQ(pcap_fetch_packet(file.handle, &slot, &bytes), 1);
    EXPECT_EQ(pcap_fetch_packet(file.handle, &slot, &bytes), PCAP_ERROR_BREAK);
    EXPECT_EQ(pcap_next_packet(file.handle, &header), nullptr);
}

TEST(SavefileLoop, OperationsOfFileHandles)
{
    memory_capture file(three_packets());
    pcap_t* h = file.handle;
    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_statistics stats;
    EXPECT_EQ(pcap_stats(h, &stats), -1);
    EXPECT_STREQ(pcap_error_text(h), "Statistics aren't available from savefiles");
    EXPECT_EQ(pcap_setdirection(h, 1), -1);
    EXPECT_STREQ(pcap_error_text(h), "Setting direction is not supported on savefiles");
    EXPECT_EQ(pcap_inject_packet(h, "x", 1), -1);
    EXPECT_STREQ(pcap_error_text(h), "Sending packets isn't supported on savefiles");
    EXPECT_EQ(pcap_set_nonblocking(h, 1, errbuf), -1);
    EXPECT_STREQ(errbuf, "Savefiles cannot be put into non-blocking mode");
    EXPECT_EQ(pcap_get_nonblocking(h, errbuf), 0);
    EXPECT_EQ(pcap_can_set_rfmon(h), 0);
    EXPECT_EQ(pcap_set_datalink(h, DLT_EN10MB), 0);
    EXPECT_EQ(pcap_set_datalink(h, DLT_RAW), -1);
    EXPECT_EQ(pcap_activate(h), PCAP_ERROR_ALREADY_ACTIVATED);
    EXPECT_NE(pcap_savefile_stream(h), nullptr);
    EXPECT_EQ(pcap_descriptor(h), -1);
}

TEST(SavefileLinkTypes, FileCodes)
{
    struct {
        int link_type, file_code;
    } cases[] = {{0, 0},   {10, 10}, {11, 100}, {12, 101}, {13, -1},   {15, 102},  {16, 103}, {19, 106}, {32, 32},
                 {50, 50}, {99, 99}, {100, -1}, {103, -1}, {104, 104}, {289, 289}, {290, -1}, {-1, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(dlt_to_file_linktype(c.link_type), c.file_code) << c.link_type;
    EXPECT_EQ(file_linktype_to_dlt(100), 11);
    EXPECT_EQ(file_linktype_to_dlt(11), 11);
    EXPECT_EQ(file_linktype_to_dlt(106), 19);
    EXPECT_EQ(max_snaplen_for_link_type(DLT_USBPCAP), 1048576);
    EXPECT_EQ(max_snaplen_for_link_type(DLT_EBHSCR), 8388608);
    EXPECT_EQ(snaplen_or_link_maximum(DLT_EN10MB, 0x80000000), 262144);
}

namespace
{

uint32_t swapped32(uint32_t v)
{
    return __builtin_bswap32(v);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    memcpy(b.data() + at, &v, 4);
}

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    memcpy(b.data() + at, &v, 2);
}

uint32_t get32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}

uint16_t get16(const std::vector<uint8_t>& b, size_t at)
{
    uint16_t v;
    memcpy(&v, b.data() + at, 2);
    return v;
}

} // namespace

// A cooked capture written on a machine of the other byte order: the CAN
// identifiers read as the writer saw them, the cooked header stays as it is.
TEST(SavefileFixups, CookedCanFromTheOtherByteOrder)
{
    const bool other = !host_is_big_endian();
    byte_writer w = pcap_file(other, 0xA1B2C3D4, 2, 4, 1500, DLT_LINUX_SLL);
    byte_writer frame{other, {}};
    frame.raw({0, 4, 0, 1, 0, 6, 1, 2, 3, 4, 5, 6, 0, 0}).raw({0x00, 0x0C}); // cooked v1, protocol CAN
    frame.u32(0x123).raw({8, 0, 0, 0}).raw(counting_bytes(8));
    pcap_record(w, 1, 0, static_cast<uint32_t>(frame.bytes.size()), static_cast<uint32_t>(frame.bytes.size()),
                frame.bytes);
    memory_capture file(w.bytes);
    ASSERT_NE(file.handle, nullptr);
    read_result r = read_all(file.handle);
    ASSERT_EQ(r.packets.size(), 1u);
    EXPECT_EQ(get32(r.packets[0].bytes, 16), 0x123u);
    EXPECT_EQ(std::vector<uint8_t>(r.packets[0].bytes.begin(), r.packets[0].bytes.begin() + 16),
              std::vector<uint8_t>(frame.bytes.begin(), frame.bytes.begin() + 16));
}

TEST(SavefileFixups, SwappedPseudoHeaders)
{
    // Cooked v2 with CAN XL: three fields, each only when both lengths cover it.
    std::vector<uint8_t> sll2(20 + 12, 0);
    sll2[0] = 0;
    sll2[1] = 14;
    put32(sll2, 20, swapped32(0x11223344));
    put16(sll2, 26, __builtin_bswap16(0x5566));
    put32(sll2, 28, swapped32(0x778899AA));
    pcap_packet_header h = {0, 0, 32, 30};
    fix_pseudo_header(DLT_LINUX_SLL2, 1, &h, sll2.data());
    EXPECT_EQ(get32(sll2, 20), 0x11223344u);
    EXPECT_EQ(get16(sll2, 26), 0x5566);
    EXPECT_EQ(get32(sll2, 28), swapped32(0x778899AA)); // the original length ends before it

    // pflog: fields up to the header's own length.
    std::vector<uint8_t> pflog(64, 0);
    pflog[0] = 52;
    for (uint32_t at : {44u, 48u, 52u, 56u})
        put32(pflog, at, swapped32(at));
    h = {0, 0, 64, 64};
    fix_pseudo_header(DLT_PFLOG, 1, &h, pflog.data());
    EXPECT_EQ(get32(pflog, 44), 44u);
    EXPECT_EQ(get32(pflog, 48), 48u);
    EXPECT_EQ(get32(pflog, 52), swapped32(52));

    // Not swapped: nothing changes.
    std::vector<uint8_t> copy = pflog;
    fix_pseudo_header(DLT_PFLOG, 0, &h, pflog.data());
    EXPECT_EQ(pflog, copy);

    // netfilter log TLVs.
    std::vector<uint8_t> nflog(4 + 8 + 8, 0);
    nflog[0] = 2; // AF_INET
    put16(nflog, 4, __builtin_bswap16(5));
    put16(nflog, 6, __builtin_bswap16(1));
    put16(nflog, 12, __builtin_bswap16(8));
    put16(nflog, 14, __builtin_bswap16(9));
    h = {0, 0, 20, 20};
    fix_pseudo_header(DLT_NFLOG, 1, &h, nflog.data());
    EXPECT_EQ(get16(nflog, 4), 5);
    EXPECT_EQ(get16(nflog, 6), 1);
    EXPECT_EQ(get16(nflog, 12), 8);
    EXPECT_EQ(get16(nflog, 14), 9);

    // A TLV length of 0 ends the walk instead of looping.
    std::vector<uint8_t> stuck(4 + 8, 0);
    h = {0, 0, 12, 12};
    fix_pseudo_header(DLT_NFLOG, 1, &h, stuck.data());
}

namespace
{

// A 64-byte usbmon header of an isochronous IN completion with descriptors.
std::vector<uint8_t> usb_iso_record(uint32_t urb_length, const std::vector<std::pair<uint32_t, uint32_t>>& descriptors)
{
    std::vector<uint8_t> b(64 + 16 * descriptors.size(), 0);
    b[8] = 'C';
    b[9] = 0;     // isochronous
    b[10] = 0x81; // IN endpoint 1
    b[15] = 0;    // data present
    put32(b, 32, urb_length);
    put32(b, 60, static_cast<uint32_t>(descriptors.size()));
    for (size_t i = 0; i < descriptors.size(); ++i) {
        put32(b, 64 + 16 * i + 4, descriptors[i].first);
        put32(b, 64 + 16 * i + 8, descriptors[i].second);
    }
    return b;
}

} // namespace

TEST(SavefileFixups, UsbIsochronousLength)
{
    std::vector<uint8_t> record = usb_iso_record(3000, {{0, 100}, {1000, 200}, {2000, 0}});
    const uint32_t caplen = static_cast<uint32_t>(record.size());
    pcap_packet_header h = {0, 0, caplen, 3000 + 64 + 48};
    fix_pseudo_header(DLT_USB_LINUX_MMAPPED, 0, &h, record.data());
    EXPECT_EQ(h.original_length, 64u + 48 + 1200);

    // A length that does not count the URB is left alone.
    h = {0, 0, caplen, 5000};
    fix_pseudo_header(DLT_USB_LINUX_MMAPPED, 0, &h, record.data());
    EXPECT_EQ(h.original_length, 5000u);

    // Descriptors whose end overflows saturate instead of wrapping.
    record = usb_iso_record(10, {{0xFFFFFFF0, 0x100}});
    h = {0, 0, 80, 10 + 64 + 16};
    fix_pseudo_header(DLT_USB_LINUX_MMAPPED, 0, &h, record.data());
    EXPECT_EQ(h.original_length, 0xFFFFFFFFu);

    // Swapped: the fields are put right first, then the length is fixed.
    record = usb_iso_record(swapped32(3000), {{swapped32(0), swapped32(10)}});
    put32(record, 60, swapped32(1));
    h = {0, 0, 80, 3000 + 64 + 16};
    fix_pseudo_header(DLT_USB_LINUX_MMAPPED, 1, &h, record.data());
    EXPECT_EQ(get32(record, 72), 10u);
    EXPECT_EQ(h.original_length, 90u);

    // A descriptor count far beyond the captured bytes stops at their end.
    record = usb_iso_record(1, {{1, 1}});
    put32(record, 60, swapped32(0x7FFFFFFF));
    h = {0, 0, 80, 80};
    fix_pseudo_header(DLT_USB_LINUX_MMAPPED, 1, &h, record.data());
    EXPECT_EQ(h.original_length, 80u);
}
