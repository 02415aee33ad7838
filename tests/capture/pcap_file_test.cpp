#include "capture/handle.h"
#include "capture/pcap.h"
#include "tests/capture/capture_fixture.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

using namespace capture_test;

namespace
{

constexpr uint32_t MAGIC_MICRO = 0xA1B2C3D4;
constexpr uint32_t MAGIC_NANO = 0xA1B23C4D;
constexpr uint32_t MAGIC_LONG = 0xA1B2CD34;

struct format_case {
    const char* what;
    bool big_endian;
    uint32_t magic;
    unsigned precision;
    uint32_t fraction_in_file;
    int64_t expected_fraction;
};

// Two records; the 24-byte form carries 8 more header bytes that are skipped.
std::vector<uint8_t> two_record_file(const format_case& c)
{
    byte_writer w = pcap_file(c.big_endian, c.magic, 2, 4, 65535, 1);
    for (uint32_t i = 0; i < 2; ++i) {
        std::vector<uint8_t> data = counting_bytes(20 + i, static_cast<uint8_t>(i * 50));
        w.u32(1700000000 + i).u32(c.fraction_in_file).u32(20 + i).u32(60 + i);
        if (c.magic == MAGIC_LONG)
            w.u32(0xDEADBEEF).u32(0xFEEDFACE);
        w.raw(data);
    }
    return w.bytes;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(PcapFileRead, FormatsByteOrdersAndPrecisions)
{
    const format_case cases[] = {
        {"little-endian micro read micro", false, MAGIC_MICRO, 0, 123456, 123456},
        {"big-endian micro read micro", true, MAGIC_MICRO, 0, 123456, 123456},
        {"little-endian micro read nano", false, MAGIC_MICRO, 1, 123456, 123456000},
        {"big-endian nano read nano", true, MAGIC_NANO, 1, 123456789, 123456789},
        {"little-endian nano read micro rounds down", false, MAGIC_NANO, 0, 123456999, 123456},
        {"big-endian 24-byte records", true, MAGIC_LONG, 0, 999999, 999999},
        {"little-endian 24-byte records read nano", false, MAGIC_LONG, 1, 7, 7000},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.what);
        memory_capture file(two_record_file(c), c.precision);
        ASSERT_NE(file.handle, nullptr) << file.open_error;
        EXPECT_EQ(pcap_is_swapped(file.handle), c.big_endian != host_is_big_endian());
        EXPECT_EQ(pcap_major_version(file.handle), 2);
        EXPECT_EQ(pcap_minor_version(file.handle), 4);
        EXPECT_EQ(pcap_datalink(file.handle), DLT_EN10MB);
        EXPECT_EQ(pcap_snapshot(file.handle), c.magic == MAGIC_LONG ? 65535 + 14 : 65535);
        EXPECT_EQ(pcap_get_tstamp_precision(file.handle), static_cast<int>(c.precision));
        read_result r = read_all(file.handle);
        EXPECT_EQ(r.status, 0) << r.error;
        ASSERT_EQ(r.packets.size(), 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            const packet& p = r.packets[i];
            EXPECT_EQ(p.header.seconds, 1700000000 + i);
            EXPECT_EQ(p.header.subseconds, c.expected_fraction);
            EXPECT_EQ(p.header.captured_length, 20 + i);
            EXPECT_EQ(p.header.original_length, 60 + i);
            EXPECT_EQ(p.bytes, counting_bytes(20 + i, static_cast<uint8_t>(i * 50)));
        }
    }
}

TEST(PcapFileRead, LegacyVersionsExchangeLengths)
{
    struct {
        uint16_t major, minor;
        uint32_t caplen_field, len_field;
        uint32_t caplen, len;
    } cases[] = {
        {2, 0, 100, 60, 60, 100}, {2, 1, 100, 60, 60, 100}, {2, 2, 60, 100, 100, 60}, {543, 0, 100, 60, 60, 100},
        {2, 3, 100, 60, 60, 100}, {2, 3, 60, 100, 60, 100}, {2, 4, 100, 60, 100, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + " " + std::to_string(c.caplen_field));
        for (bool big : {false, true}) {
            byte_writer w = pcap_file(big, MAGIC_MICRO, c.major, c.minor, 65535, 1);
            pcap_record(w, 1, 2, c.caplen_field, c.len_field, counting_bytes(c.caplen));
            pcap_record(w, 3, 4, 4, 4, bytes_of({9, 8, 7, 6}));
            memory_capture file(w.bytes);
            ASSERT_NE(file.handle, nullptr) << file.open_error;
            read_result r = read_all(file.handle);
            ASSERT_EQ(r.status, 0) << r.error;
            ASSERT_EQ(r.packets.size(), 2u);
            EXPECT_EQ(r.packets[0].header.captured_length, c.caplen);
            EXPECT_EQ(r.packets[0].header.original_length, c.len);
            EXPECT_EQ(r.packets[0].bytes, counting_bytes(c.caplen));
            EXPECT_EQ(r.packets[1].bytes, bytes_of({9, 8, 7, 6}));
        }
    }
}

TEST(PcapFileRead, SnapshotLengthDefaults)
{
    memory_capture zero(pcap_file(false, MAGIC_MICRO, 2, 4, 0, 1).bytes);
    ASSERT_NE(zero.handle, nullptr);
    EXPECT_EQ(pcap_snapshot(zero.handle), 262144);
    memory_capture zero_long(pcap_file(false, MAGIC_LONG, 2, 4, 0, 1).bytes);
    ASSERT_NE(zero_long.handle, nullptr);
    EXPECT_EQ(pcap_snapshot(zero_long.handle), 262144 + 14);
    memory_capture huge_long(pcap_file(false, MAGIC_LONG, 2, 4, 0x7FFFFFF5, 1).bytes);
    ASSERT_NE(huge_long.handle, nullptr);
    EXPECT_EQ(pcap_snapshot(huge_long.handle), 2147483647);
    memory_capture dbus(pcap_file(true, MAGIC_MICRO, 2, 4, 0xFFFFFFFF, DLT_DBUS).bytes);
    ASSERT_NE(dbus.handle, nullptr);
    EXPECT_EQ(pcap_snapshot(dbus.handle), 134217728);
    // File codes map back to link types; upper bits are the extension.
    memory_capture atm(pcap_file(false, MAGIC_MICRO, 2, 4, 100, 0x14000000 | 100).bytes);
    ASSERT_NE(atm.handle, nullptr);
    EXPECT_EQ(pcap_datalink(atm.handle), DLT_ATM_RFC1483);
    EXPECT_EQ(pcap_link_type_extension(atm.handle), 0x14000000);
}

TEST(PcapFileRead, HeaderErrors)
{
    struct {
        const char* what;
        std::vector<uint8_t> file;
        unsigned precision;
        const char* error;
    } cases[] = {
        {"archaic", pcap_file(false, MAGIC_MICRO, 1, 0, 100, 1).bytes, 0, "archaic pcap savefile format"},
        {"future minor", pcap_file(true, MAGIC_MICRO, 2, 5, 100, 1).bytes, 0, "unsupported pcap savefile version 2.5"},
        {"543.1", pcap_file(false, MAGIC_MICRO, 543, 1, 100, 1).bytes, 0, "unsupported pcap savefile version 543.1"},
        {"reserved bits", pcap_file(false, MAGIC_MICRO, 2, 4, 100, 0x00010001).bytes, 0,
         "savefile linktype reserved field not zero (0x00010000)"},
        {"eight bytes", bytes_of({0xD4, 0xC3, 0xB2, 0xA1, 2, 0, 4, 0}), 0,
         "truncated dump file; tried to read 24 file header bytes, only got 4"},
        {"three bytes", bytes_of({0xD4, 0xC3, 0xB2}), 0,
         "truncated dump file; tried to read 4 file header bytes, only got 3"},
        {"unknown magic", bytes_of({1, 2, 3, 4, 5, 6, 7, 8}), 0, "unknown file format"},
        {"precision", pcap_file(false, MAGIC_MICRO, 2, 4, 100, 1).bytes, 2, "unknown time stamp resolution 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memory_capture file(c.file, c.precision);
        EXPECT_EQ(file.handle, nullptr);
        EXPECT_EQ(file.open_error, c.error);
    }
}

TEST(PcapFileRead, RecordErrors)
{
    auto file_with = [](uint32_t snapshot, auto add_records) {
        byte_writer w = pcap_file(false, MAGIC_MICRO, 2, 4, snapshot, 1);
        pcap_record(w, 1, 0, 4, 4, bytes_of({1, 2, 3, 4}));
        add_records(w);
        return w.bytes;
    };
    expect_record_faults({
        {"header cut", file_with(100, [](byte_writer& w) { w.u32(5).u32(6).u16(7); }),
         "truncated dump file; tried to read 16 header bytes, only got 10"},
        {"data cut", file_with(100, [](byte_writer& w) { pcap_record(w, 2, 0, 50, 50, counting_bytes(20)); }),
         "truncated dump file; tried to read 50 captured bytes, only got 20"},
        {"beyond the snapshot and the maximum",
         file_with(100, [](byte_writer& w) { pcap_record(w, 2, 0, 300000, 300000, {}); }),
         "invalid packet capture length 300000, bigger than snaplen of 100"},
        {"beyond the link type's maximum",
         file_with(400000, [](byte_writer& w) { pcap_record(w, 2, 0, 300000, 300000, {}); }),
         "invalid packet capture length 300000, bigger than maximum of 262144"},
        {"impossible length", file_with(100, [](byte_writer& w) { pcap_record(w, 2, 0, 0xFFFFFFFF, 1, {}); }),
         "invalid packet capture length 4294967295, bigger than snaplen of 100"},
        {"oversized record cut in its tail",
         file_with(64, [](byte_writer& w) { pcap_record(w, 2, 0, 100, 100, counting_bytes(80)); }),
         "truncated dump file; tried to read 100 captured bytes, only got 80"},
        {"oversized record cut in its head",
         file_with(64, [](byte_writer& w) { pcap_record(w, 2, 0, 100, 100, counting_bytes(30)); }),
         "truncated dump file; tried to read 64 captured bytes, only got 30"},
    });
}

TEST(PcapFileRead, OversizedRecordKeepsSnapshotAndSkipsRest)
{
    byte_writer w = pcap_file(true, MAGIC_MICRO, 2, 4, 64, 1);
    pcap_record(w, 1, 0, 10000, 10000, counting_bytes(10000));
    pcap_record(w, 2, 0, 3, 3, bytes_of({7, 7, 7}));
    memory_capture file(w.bytes);
    ASSERT_NE(file.handle, nullptr);
    read_result r = read_all(file.handle);
    ASSERT_EQ(r.status, 0) << r.error;
    ASSERT_EQ(r.packets.size(), 2u);
    EXPECT_EQ(r.packets[0].header.captured_length, 64u);
    EXPECT_EQ(r.packets[0].header.original_length, 10000u);
    EXPECT_EQ(r.packets[0].bytes, counting_bytes(64));
    EXPECT_EQ(r.packets[1].bytes, bytes_of({7, 7, 7}));
}

TEST(PcapFileRead, RecordsLargerThanTheFirstBuffer)
{
    byte_writer w = pcap_file(false, MAGIC_MICRO, 2, 4, 262144, 1);
    for (uint32_t size : {100u, 5000u, 3u, 70000u})
        pcap_record(w, size, 0, size, size, counting_bytes(size, static_cast<uint8_t>(size)));
    memory_capture file(w.bytes);
    ASSERT_NE(file.handle, nullptr);
    read_result r = read_all(file.handle);
    ASSERT_EQ(r.status, 0) << r.error;
    ASSERT_EQ(r.packets.size(), 4u);
    EXPECT_EQ(r.packets[3].bytes, counting_bytes(70000, static_cast<uint8_t>(70000)));
    EXPECT_EQ(pcap_buffer_size(file.handle), 131072);
}

// Files on disk and pipes are read in blocks, streams without a descriptor
// record by record; all must deliver the same records and fail with the same
// texts.
TEST(PcapFileRead, BlockReadingMatchesStreamReading)
{
    auto records = [](bool big_endian, uint32_t snapshot, uint32_t link, auto add) {
        byte_writer w = pcap_file(big_endian, MAGIC_MICRO, 2, 4, snapshot, link);
        add(w);
        return w.bytes;
    };
    // SLL2 carrying CAN: a swapped file has its CAN identifier rewritten.
    std::vector<uint8_t> can_frame =
        bytes_of({0, 12, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 8, 0, 0, 0});
    struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"records crossing many block ends", records(false, 65535, 1,
                                                     [](byte_writer& w) {
                                                         for (uint32_t i = 0; i < 3000; ++i)
                                                             pcap_record(w, i, i, 1000 + i % 700, 1500,
                                                                         counting_bytes(1000 + i % 700,
                                                                                        static_cast<uint8_t>(i)));
                                                     })},
        {"records longer than a block", records(true, 262144, 1,
                                                [](byte_writer& w) {
                                                    pcap_record(w, 1, 0, 100, 100, counting_bytes(100));
                                                    pcap_record(w, 2, 0, 262144, 262144, counting_bytes(262144, 3));
                                                    pcap_record(w, 3, 0, 200000, 262144, counting_bytes(200000, 5));
                                                    pcap_record(w, 4, 0, 262144, 262144, counting_bytes(262144, 7));
                                                })},
        {"oversized records cut to the snapshot",
         records(false, 64, 1,
                 [](byte_writer& w) {
                     for (uint32_t i = 0; i < 40; ++i)
                         pcap_record(w, i, 0, 10000, 10000, counting_bytes(10000, static_cast<uint8_t>(i)));
                     pcap_record(w, 99, 0, 3, 3, bytes_of({7, 7, 7}));
                 })},
        {"swapped pseudo-headers fixed in place",
         records(true, 65535, 276,
                 [&](byte_writer& w) {
                     for (uint32_t i = 0; i < 20; ++i)
                         pcap_record(w, i, 0, static_cast<uint32_t>(can_frame.size()), 28, can_frame);
                 })},
        {"header cut", records(false, 100, 1,
                               [](byte_writer& w) {
                                   pcap_record(w, 1, 0, 4, 4, bytes_of({1, 2, 3, 4}));
                                   w.u32(5).u32(6).u16(7);
                               })},
        {"data cut", records(false, 100, 1,
                             [](byte_writer& w) {
                                 pcap_record(w, 1, 0, 4, 4, bytes_of({1, 2, 3, 4}));
                                 pcap_record(w, 2, 0, 50, 50, counting_bytes(20));
                             })},
        {"oversized record cut in its head", records(false, 64, 1,
                                                     [](byte_writer& w) {
                                                         pcap_record(w, 1, 0, 4, 4, bytes_of({1, 2, 3, 4}));
                                                         pcap_record(w, 2, 0, 100, 100, counting_bytes(30));
                                                     })},
        {"oversized record cut in its tail", records(false, 64, 1,
                                                     [](byte_writer& w) {
                                                         pcap_record(w, 1, 0, 4, 4, bytes_of({1, 2, 3, 4}));
                                                         pcap_record(w, 2, 0, 100, 100, counting_bytes(80));
                                                     })},
        {"impossible length", records(false, 100, 1,
                                      [](byte_writer& w) {
                                          pcap_record(w, 1, 0, 4, 4, bytes_of({1, 2, 3, 4}));
                                          pcap_record(w, 2, 0, 0xFFFFFFFF, 1, {});
                                      })},
    };
    auto expect_same = [](const read_result& got, const read_result& expected) {
        EXPECT_EQ(got.status, expected.status);
        EXPECT_EQ(got.error, expected.error);
        ASSERT_EQ(got.packets.size(), expected.packets.size());
        for (size_t i = 0; i < got.packets.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got.packets[i].header.seconds, expected.packets[i].header.seconds);
            EXPECT_EQ(got.packets[i].header.subseconds, expected.packets[i].header.subseconds);
            EXPECT_EQ(got.packets[i].header.captured_length, expected.packets[i].header.captured_length);
            EXPECT_EQ(got.packets[i].header.original_length, expected.packets[i].header.original_length);
            EXPECT_EQ(got.packets[i].bytes, expected.packets[i].bytes);
        }
    };
    std::string path = process_test::temporary_directory() + "/blocks.pcap";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memory_capture stream(c.file);
        ASSERT_NE(stream.handle, nullptr) << stream.open_error;
        read_result expected = read_all(stream.handle);

        write_file(path, c.file);
        char errbuf[PCAP_ERRBUF_SIZE];
        pcap_t* handle = pcap_open_savefile(path.c_str(), errbuf);
        ASSERT_NE(handle, nullptr) << errbuf;
        read_result got = read_all(handle);
        // The end stays the end when asked again.
        EXPECT_EQ(read_all(handle).packets.size(), 0u);
        pcap_close(handle);
        expect_same(got, expected);

        SCOPED_TRACE("through a pipe");
        pipe_capture piped(c.file);
        ASSERT_NE(piped.handle, nullptr) << piped.open_error;
        expect_same(read_all(piped.handle), expected);
        EXPECT_EQ(read_all(piped.handle).packets.size(), 0u);
    }
}

TEST(PcapFileRead, OpenByNameAndErrors)
{
    std::string dir = process_test::temporary_directory();
    char errbuf[PCAP_ERRBUF_SIZE];
    EXPECT_EQ(pcap_open_savefile(nullptr, errbuf), nullptr);
    EXPECT_STREQ(errbuf, "A null pointer was supplied as the file name");
    std::string missing = dir + "/missing.pcap";
    EXPECT_EQ(pcap_open_savefile(missing.c_str(), errbuf), nullptr);
    EXPECT_EQ(std::string(errbuf), missing + ": No such file or directory");
    std::string empty = dir + "/empty.pcap";
    write_file(empty, {});
    EXPECT_EQ(pcap_open_savefile(empty.c_str(), errbuf), nullptr);
    EXPECT_STREQ(errbuf, "truncated dump file; tried to read 4 file header bytes, only got 0");
    EXPECT_EQ(pcap_open_savefile_stream(nullptr, errbuf), nullptr);
    EXPECT_STREQ(errbuf, "Null FILE * pointer provided to savefile open routine");

    std::string good = dir + "/good.pcap";
    byte_writer w = pcap_file(false, MAGIC_NANO, 2, 4, 1000, 12);
    pcap_record(w, 5, 6, 2, 2, bytes_of({0x45, 0}));
    write_file(good, w.bytes);
    pcap_t* handle = pcap_open_savefile_with_tstamp_precision(good.c_str(), 1, errbuf);
    ASSERT_NE(handle, nullptr) << errbuf;
    EXPECT_EQ(pcap_descriptor(handle), -1);
    EXPECT_GE(pcap_selectable_descriptor(handle), 0);
    int flags = fcntl(pcap_selectable_descriptor(handle), F_GETFD);
    EXPECT_TRUE(flags & FD_CLOEXEC);
    read_result r = read_all(handle);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.packets.size(), 1u);
    EXPECT_EQ(r.packets[0].header.subseconds, 6);
    pcap_close(handle);
}

TEST(PcapFileWrite, WrittenFilesReadBackIdentical)
{
    std::string dir = process_test::temporary_directory();
    struct {
        int link_type;
        unsigned precision;
        uint32_t magic;
        uint32_t file_code;
    } cases[] = {
        {DLT_EN10MB, 0, MAGIC_MICRO, 1},
        {DLT_EN10MB, 1, MAGIC_NANO, 1},
        {DLT_ATM_RFC1483, 0, MAGIC_MICRO, 100},
        {DLT_RAW, 7, MAGIC_MICRO, 101}, // an unknown precision writes microseconds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link_type);
        std::string path = dir + "/out" + std::to_string(c.link_type) + "_" + std::to_string(c.precision) + ".pcap";
        pcap_t* dead = pcap_open_dead_with_tstamp_precision(c.link_type, 1500, c.precision);
        pcap_dump_file* out = pcap_dump_open(dead, path.c_str());
        ASSERT_NE(out, nullptr) << pcap_error_text(dead);
        EXPECT_TRUE(fcntl(fileno(pcap_dump_stream(out)), F_GETFD) & FD_CLOEXEC);
        std::vector<packet> written;
        for (uint32_t i = 0; i < 3; ++i) {
            pcap_packet_header h = {1600000000 + i, 999999 - i, 40 + i, 1000 + i};
            written.push_back({h, counting_bytes(40 + i, static_cast<uint8_t>(i))});
            pcap_dump(out, &h, written.back().bytes.data());
        }
        EXPECT_EQ(pcap_dump_flush(out), 0);
        EXPECT_EQ(pcap_dump_ftell(out), 24 + 3 * 16 + 40 + 41 + 42);
        EXPECT_EQ(pcap_dump_ftell64(out), 24 + 3 * 16 + 40 + 41 + 42);
        EXPECT_EQ(pcap_dump_close(out), 0);
        pcap_close(dead);

        std::string contents = read_file(path);
        byte_writer expected = pcap_file(host_is_big_endian(), c.magic, 2, 4, 1500, c.file_code);
        ASSERT_GE(contents.size(), 24u);
        EXPECT_EQ(contents.substr(0, 24), std::string(expected.bytes.begin(), expected.bytes.end()));

        char errbuf[PCAP_ERRBUF_SIZE];
        unsigned precision = c.precision == 1 ? 1 : 0;
        pcap_t* in = pcap_open_savefile_with_tstamp_precision(path.c_str(), precision, errbuf);
        ASSERT_NE(in, nullptr) << errbuf;
        EXPECT_EQ(pcap_datalink(in), c.link_type);
        read_result r = read_all(in);
        pcap_close(in);
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.packets.size(), written.size());
        for (size_t i = 0; i < written.size(); ++i) {
            EXPECT_EQ(r.packets[i].header.seconds, written[i].header.seconds);
            EXPECT_EQ(r.packets[i].header.subseconds, written[i].header.subseconds);
            EXPECT_EQ(r.packets[i].header.captured_length, written[i].header.captured_length);
            EXPECT_EQ(r.packets[i].header.original_length, written[i].header.original_length);
            EXPECT_EQ(r.packets[i].bytes, written[i].bytes);
        }
    }
}

TEST(PcapFileWrite, CopyThroughTheLoopKeepsEveryByte)
{
    byte_writer w = pcap_file(!host_is_big_endian(), MAGIC_MICRO, 2, 4, 262144, 1);
    for (uint32_t i = 0; i < 5; ++i)
        pcap_record(w, 100 + i, i, 30 * i, 30 * i + 4, counting_bytes(30 * i));
    memory_capture source(w.bytes);
    ASSERT_NE(source.handle, nullptr);
    FILE* sink = tmpfile();
    pcap_dump_file* out = pcap_dump_open_stream(source.handle, sink);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(pcap_loop(source.handle, 0, pcap_dump, out), 0);
    EXPECT_EQ(pcap_dump_flush(out), 0);
    rewind(sink);
    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_t* copy = pcap_open_savefile_stream(sink, errbuf);
    ASSERT_NE(copy, nullptr) << errbuf;
    EXPECT_EQ(pcap_is_swapped(copy), 0);
    read_result r = read_all(copy);
    pcap_close(copy);
    ASSERT_EQ(r.packets.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.packets[i].header.seconds, 100 + i);
        EXPECT_EQ(r.packets[i].header.original_length, 30 * i + 4);
        EXPECT_EQ(r.packets[i].bytes, counting_bytes(30 * i));
    }
}

TEST(PcapFileWrite, OpenErrorsAndWriteFailures)
{
    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_t* unactivated = create_handle_common(errbuf, sizeof(pcap_t), sizeof(pcap_t));
    EXPECT_EQ(pcap_dump_open(unactivated, "x.pcap"), nullptr);
    EXPECT_STREQ(pcap_error_text(unactivated), "x.pcap: not-yet-activated pcap_t passed to pcap_dump_open");
    pcap_close(unactivated);

    pcap_t* dead = pcap_open_dead(13, 100);
    EXPECT_EQ(pcap_dump_open(dead, "x.pcap"), nullptr);
    EXPECT_STREQ(pcap_error_text(dead), "x.pcap: link-layer type 13 isn't supported in savefiles");
    EXPECT_EQ(pcap_dump_open_stream(dead, stdout), nullptr);
    EXPECT_STREQ(pcap_error_text(dead), "stream: link-layer type 13 isn't supported in savefiles");
    pcap_close(dead);

    dead = pcap_open_dead(DLT_EN10MB, 100);
    EXPECT_EQ(pcap_dump_open(dead, nullptr), nullptr);
    EXPECT_STREQ(pcap_error_text(dead), "A null pointer was supplied as the file name");
    EXPECT_EQ(pcap_dump_open(dead, "/nonexistent-dir/x.pcap"), nullptr);
    EXPECT_STREQ(pcap_error_text(dead), "/nonexistent-dir/x.pcap: No such file or directory");

    // A full disk shows at the flush and the close, never per record.
    FILE* full = fopen("/dev/full", "wbe");
    ASSERT_NE(full, nullptr);
    setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(pcap_dump_open_stream(dead, full), nullptr);
    EXPECT_EQ(std::string(pcap_error_text(dead)), "Can't write to stream: No space left on device");
    full = fopen("/dev/full", "wbe");
    pcap_dump_file* out = pcap_dump_open_stream(dead, full);
    ASSERT_NE(out, nullptr);
    pcap_packet_header h = {1, 2, 4, 4};
    uint8_t data[4] = {};
    pcap_dump(out, &h, data);
    EXPECT_EQ(pcap_dump_flush(out), -1);
    EXPECT_EQ(pcap_dump_close(out), -1);
    pcap_close(dead);
}

TEST(PcapFileWrite, Append)
{
    std::string dir = process_test::temporary_directory();
    std::string path = dir + "/append.pcap";
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 200);
    pcap_packet_header h = {10, 20, 3, 3};
    uint8_t data[3] = {1, 2, 3};

    // A missing file is created with a header; a second open adds to it.
    for (int round = 0; round < 2; ++round) {
        pcap_dump_file* out = pcap_dump_open_append(dead, path.c_str());
        ASSERT_NE(out, nullptr) << pcap_error_text(dead);
        pcap_dump(out, &h, data);
        EXPECT_EQ(pcap_dump_close(out), 0);
    }
    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_t* in = pcap_open_savefile(path.c_str(), errbuf);
    ASSERT_NE(in, nullptr) << errbuf;
    EXPECT_EQ(read_all(in).packets.size(), 2u);
    pcap_close(in);

    struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* error;
    } cases[] = {
        {"other byte order", pcap_file(!host_is_big_endian(), MAGIC_MICRO, 2, 4, 200, 1).bytes,
         ": different byte order, cannot append to file"},
        {"24-byte records", pcap_file(host_is_big_endian(), MAGIC_LONG, 2, 4, 200, 1).bytes,
         ": not a pcap file to which we can append"},
        {"not pcap",
         bytes_of({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         ": not a pcap file"},
        {"nanoseconds", pcap_file(host_is_big_endian(), MAGIC_NANO, 2, 4, 200, 1).bytes,
         ": different time stamp precision, cannot append to file"},
        {"version", pcap_file(host_is_big_endian(), MAGIC_MICRO, 2, 3, 200, 1).bytes,
         ": version is 2.3, cannot append to file"},
        {"link type", pcap_file(host_is_big_endian(), MAGIC_MICRO, 2, 4, 200, 105).bytes,
         ": different linktype, cannot append to file"},
        {"snapshot", pcap_file(host_is_big_endian(), MAGIC_MICRO, 2, 4, 201, 1).bytes,
         ": different snaplen, cannot append to file"},
        {"partial header", bytes_of({0xD4, 0xC3, 0xB2, 0xA1, 2}), ": truncated pcap file header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = dir + "/bad.pcap";
        write_file(name, c.file);
        EXPECT_EQ(pcap_dump_open_append(dead, name.c_str()), nullptr);
        EXPECT_EQ(std::string(pcap_error_text(dead)), name + c.error);
        EXPECT_EQ(read_file(name).size(), c.file.size());
    }
    pcap_close(dead);
}

namespace
{

// What a copy through pcap_dump must hold: the file header as pcap_dump_open
// writes it, then each kept record in this machine's byte order.
using record_choice = bool (*)(uint32_t index);

struct span_copy {
    pcap_dump_file* out;
    std::vector<uint8_t> expected;
    uint32_t seen = 0;
    record_choice keep = nullptr;
    uint32_t ftell_mismatches = 0;
};

void copy_some(void* user, const pcap_packet_header* header, const uint8_t* bytes)
{
    auto* copy = static_cast<span_copy*>(user);
    if (!copy->keep(copy->seen++))
        return;
    pcap_dump(copy->out, header, bytes);
    uint32_t fields[4] = {static_cast<uint32_t>(header->seconds), static_cast<uint32_t>(header->subseconds),
                          header->captured_length, header->original_length};
    const auto* raw = reinterpret_cast<const uint8_t*>(fields);
    copy->expected.insert(copy->expected.end(), raw, raw + sizeof fields);
    copy->expected.insert(copy->expected.end(), bytes, bytes + header->captured_length);
    // Records held back count for the size that rotation looks at.
    if (pcap_dump_ftell(copy->out) != static_cast<long>(copy->expected.size()))
        ++copy->ftell_mismatches;
}

} // namespace

// Records copied from a file are written as spans where they are stored as
// the writer would write them; the output is the same as record by record.
TEST(PcapFileWrite, CopiedSpansKeepEveryByte)
{
    const bool foreign = !host_is_big_endian();
    auto file = [](bool big_endian, uint32_t magic, uint32_t snapshot, uint32_t count, uint32_t spread) {
        byte_writer w = pcap_file(big_endian, magic, 2, 4, snapshot, 1);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t caplen = 40 + (i * 7919) % spread;
            pcap_record(w, 1700000000 + i, i * 3, caplen, caplen + i % 3,
                        counting_bytes(caplen, static_cast<uint8_t>(i)));
        }
        return w.bytes;
    };
    // The 24-byte record header form is never written as it is stored.
    auto long_headers = [](bool big_endian) {
        byte_writer w = pcap_file(big_endian, MAGIC_LONG, 2, 4, 65535, 1);
        for (uint32_t i = 0; i < 300; ++i) {
            w.u32(i).u32(i).u32(50).u32(50).u32(0).u32(0);
            w.raw(counting_bytes(50, static_cast<uint8_t>(i)));
        }
        return w.bytes;
    };
    record_choice all = [](uint32_t) { return true; };
    record_choice every_other = [](uint32_t i) { return i % 2 == 0; };
    record_choice every_third = [](uint32_t i) { return i % 3 == 0; };
    // Spans of one record between spans of a hundred and more.
    record_choice short_and_long = [](uint32_t i) { return i % 200 != 1 && i % 200 != 3; };
    struct row {
        const char* what;
        std::vector<uint8_t> file;
        record_choice keep;
        int count; // for pcap_loop; -1 reads all
        unsigned precision;
        bool append = false;
    } rows[] = {
        {"every record, crossing many block ends", file(!foreign, MAGIC_MICRO, 65535, 4000, 1500), all, -1, 0},
        {"every third record", file(!foreign, MAGIC_MICRO, 65535, 4000, 1500), every_third, -1, 0},
        {"short spans between long ones", file(!foreign, MAGIC_MICRO, 65535, 4000, 1500), short_and_long, -1, 0},
        {"short and long spans appended", file(!foreign, MAGIC_MICRO, 65535, 4000, 1500), short_and_long, -1, 0, true},
        {"records longer than a block", file(!foreign, MAGIC_MICRO, 262144, 12, 262000), all, -1, 0},
        {"loop stopped by its count", file(!foreign, MAGIC_MICRO, 65535, 500, 1500), all, 77, 0},
        {"other byte order", file(foreign, MAGIC_MICRO, 65535, 600, 1500), all, -1, 0},
        {"nanosecond file written in microseconds", file(!foreign, MAGIC_NANO, 65535, 600, 1500), every_other, -1, 0},
        {"records cut to the snapshot", file(!foreign, MAGIC_MICRO, 100, 300, 1500), all, -1, 0},
        {"long record headers", long_headers(!foreign), all, -1, 0},
    };
    const std::string dir = process_test::temporary_directory();
    const std::string input = dir + "/span-in.pcap";
    const std::string output = dir + "/span-out.pcap";
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        write_file(input, r.file);
        char errbuf[PCAP_ERRBUF_SIZE];
        pcap_t* source = pcap_open_savefile_with_tstamp_precision(input.c_str(), r.precision, errbuf);
        ASSERT_NE(source, nullptr) << errbuf;
        span_copy copy{pcap_dump_open(source, output.c_str()), {}};
        ASSERT_NE(copy.out, nullptr);
        if (r.append) {
            // stdio knows where the end of an appended file is before any write.
            ASSERT_EQ(pcap_dump_close(copy.out), 0);
            copy.out = pcap_dump_open_append(source, output.c_str());
            ASSERT_NE(copy.out, nullptr) << pcap_error_text(source);
        }
        copy.keep = r.keep;
        copy.expected.resize(24);
        ASSERT_EQ(pcap_dump_flush(copy.out), 0);
        std::string header = read_file(output);
        ASSERT_EQ(header.size(), 24u);
        memcpy(copy.expected.data(), header.data(), 24);

        int status = pcap_loop(source, r.count, copy_some, &copy);
        EXPECT_EQ(status, 0);
        // What the loop held back is in the file once the loop has returned:
        // flushing the bare stream only empties stdio's buffer.
        ASSERT_EQ(fflush(pcap_dump_stream(copy.out)), 0);
        struct stat written;
        ASSERT_EQ(stat(output.c_str(), &written), 0);
        EXPECT_EQ(static_cast<size_t>(written.st_size), copy.expected.size());
        EXPECT_EQ(copy.ftell_mismatches, 0u);
        EXPECT_EQ(pcap_dump_close(copy.out), 0);
        pcap_close(source);
        std::string got = read_file(output);
        EXPECT_TRUE(got == std::string(copy.expected.begin(), copy.expected.end()))
            << "sizes " << got.size() << " and " << copy.expected.size();
    }
}

namespace
{

// 300 records of 1000 bytes: together, more than the writer copies into
// stdio's buffer. The file's bytes.
std::string write_long_run(const std::string& path)
{
    byte_writer w = pcap_file(host_is_big_endian(), MAGIC_MICRO, 2, 4, 65535, 1);
    for (uint32_t i = 0; i < 300; ++i)
        pcap_record(w, 1700000000 + i, i, 1000, 1000, counting_bytes(1000, static_cast<uint8_t>(i)));
    write_file(path, w.bytes);
    return std::string(w.bytes.begin(), w.bytes.end());
}

// Copies a whole capture file through pcap_loop into a new file; its bytes.
std::string copied_through_dump(const std::string& input, const std::string& output)
{
    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_t* source = pcap_open_savefile(input.c_str(), errbuf);
    EXPECT_NE(source, nullptr) << errbuf;
    if (source == nullptr)
        return {};
    pcap_dump_file* out = pcap_dump_open(source, output.c_str());
    EXPECT_NE(out, nullptr) << pcap_error_text(source);
    if (out != nullptr) {
        EXPECT_EQ(pcap_loop(source, -1, pcap_dump, out), 0);
        EXPECT_EQ(pcap_dump_close(out), 0);
    }
    pcap_close(source);
    return read_file(output);
}

} // namespace

// A long span that the system takes only in part stops its own stream: no
// record reaches it afterwards, and its flush and close give the reason,
// while other streams write on. Twice: a closed stream leaves nothing behind.
TEST(PcapFileWrite, FailedLongSpanStopsOnlyItsStream)
{
    const std::string dir = process_test::temporary_directory();
    const std::string input = dir + "/long-in.pcap";
    const std::string whole = write_long_run(input);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A pipe nobody reads while the records are written takes only its capacity.
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
        auto drain = [&] {
            std::string got;
            char buffer[4096];
            ssize_t n;
            while ((n = read(ends[0], buffer, sizeof buffer)) > 0)
                got.append(buffer, static_cast<size_t>(n));
            return got;
        };
        char errbuf[PCAP_ERRBUF_SIZE];
        pcap_t* source = pcap_open_savefile(input.c_str(), errbuf);
        ASSERT_NE(source, nullptr) << errbuf;
        pcap_dump_file* stuck = pcap_dump_open_stream(source, fdopen(ends[1], "w"));
        ASSERT_NE(stuck, nullptr);
        EXPECT_EQ(pcap_loop(source, -1, pcap_dump, stuck), 0);
        pcap_close(source);
        std::string taken = drain();
        ASSERT_GT(taken.size(), 24u);
        ASSERT_LT(taken.size(), whole.size());
        EXPECT_EQ(taken, whole.substr(0, taken.size()));

        pcap_packet_header h = {1, 2, 4, 4};
        uint8_t data[4] = {};
        pcap_dump(stuck, &h, data);
        EXPECT_EQ(copied_through_dump(input, dir + "/other.pcap"), whole);
        errno = 0;
        EXPECT_EQ(pcap_dump_flush(stuck), -1);
        EXPECT_EQ(errno, EAGAIN);
        EXPECT_EQ(drain(), "");
        errno = 0;
        EXPECT_EQ(pcap_dump_close(stuck), -1);
        EXPECT_EQ(errno, EAGAIN);
        close(ends[0]);
    }
}

namespace
{

void interrupt_only(int) {}

} // namespace

// Signals that interrupt a long span's write while the reader lags behind
// do not cut the span short.
TEST(PcapFileWrite, InterruptedLongSpanIsWrittenWhole)
{
    const std::string dir = process_test::temporary_directory();
    const std::string input = dir + "/long-in.pcap";
    const std::string whole = write_long_run(input);

    struct sigaction action = {};
    action.sa_handler = interrupt_only; // no SA_RESTART: a blocked write returns early
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_t* source = pcap_open_savefile(input.c_str(), errbuf);
    ASSERT_NE(source, nullptr) << errbuf;
    pcap_dump_file* out = pcap_dump_open_stream(source, fdopen(ends[1], "w"));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(pcap_dump_flush(out), 0);
    // The pipe is full before the records come, so their write blocks at once.
    int flags = fcntl(ends[1], F_GETFL);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, flags | O_NONBLOCK), 0);
    size_t filler = 0;
    while (write(ends[1], "x", 1) == 1)
        ++filler;
    ASSERT_EQ(fcntl(ends[1], F_SETFL, flags), 0);

    pthread_t writer = pthread_self();
    std::string got;
    std::thread reader([&] {
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pthread_kill(writer, SIGUSR1);
        }
        char buffer[4096];
        ssize_t n;
        while ((n = read(ends[0], buffer, sizeof buffer)) > 0)
            got.append(buffer, static_cast<size_t>(n));
    });
    EXPECT_EQ(pcap_loop(source, -1, pcap_dump, out), 0);
    EXPECT_EQ(pcap_dump_close(out), 0);
    reader.join();
    close(ends[0]);
    pcap_close(source);
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(got == whole.substr(0, 24) + std::string(filler, 'x') + whole.substr(24))
        << "sizes " << got.size() << " and " << whole.size() + filler;
}
