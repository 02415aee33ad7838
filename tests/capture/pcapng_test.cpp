#include "capture/pcap.h"
#include "tests/capture/capture_fixture.h"

#include <gtest/gtest.h>

#include <climits>

using namespace capture_test;

namespace
{

constexpr uint32_t SHB = 0x0A0D0D0A;
constexpr uint32_t IDB = 1;
constexpr uint32_t PB = 2;
constexpr uint32_t SPB = 3;
constexpr uint32_t EPB = 6;

std::vector<uint8_t> tsresol(uint8_t v)
{
    return {v};
}

std::vector<uint8_t> tsoffset(bool big_endian, int64_t seconds)
{
    byte_writer b{big_endian, {}};
    b.u64(static_cast<uint64_t>(seconds));
    return b.bytes;
}

// A section header and one interface of Ethernet, then whatever add() writes.
template <typename F> std::vector<uint8_t> one_interface_file(bool big, F add, std::vector<idb_option> options = {})
{
    byte_writer w{big, {}};
    pcapng_block(w, SHB, pcapng_shb_body(big));
    pcapng_block(w, IDB, pcapng_idb_body(big, 1, 0, options));
    add(w);
    return w.bytes;
}

} // namespace

TEST(PcapngRead, InterfacesResolutionsAndOffsets)
{
    for (bool big : {false, true}) {
        byte_writer w{big, {}};
        pcapng_block(w, SHB, pcapng_shb_body(big, 1, 0));
        pcapng_block(w, 0x0BAD, {1, 2, 3, 4, 5}); // unknown blocks are skipped
        pcapng_block(w, IDB, pcapng_idb_body(big, 1, 0));
        pcapng_block(w, IDB, pcapng_idb_body(big, 1, 262144, {{9, tsresol(9)}, {14, tsoffset(big, 100)}, {2, {'x'}}}));
        pcapng_block(w, IDB, pcapng_idb_body(big, 1, 262144, {{9, tsresol(0x8A)}}));
        pcapng_block(w, EPB, pcapng_epb_body(big, 0, 1700000000ull * 1000000 + 123456, 5, 60, counting_bytes(5)));
        pcapng_block(w, EPB, pcapng_epb_body(big, 1, 1700000000ull * 1000000000 + 123456789, 3, 3, {7, 8, 9}));
        pcapng_block(w, EPB, pcapng_epb_body(big, 2, 5 * 1024 + 512, 1, 1, {0xAA}));
        byte_writer spb{big, {}};
        spb.u32(4).raw({1, 2, 3, 4});
        pcapng_block(w, SPB, spb.bytes);
        byte_writer pb{big, {}};
        pb.u16(1).u16(0).u32(0).u32(2000000001).u32(2).u32(2).raw({5, 6});
        pcapng_block(w, PB, pb.bytes);

        struct expected {
            int64_t seconds;
            int64_t micro, nano;
            uint32_t caplen, len;
        } expect[] = {
            {1700000000, 123456, 123456000, 5, 60},
            {1700000100, 123456, 123456789, 3, 3},
            {5, 500000, 500000000, 1, 1},
            {0, 0, 0, 4, 4},
            {102, 0, 1, 2, 2},
        };
        for (unsigned precision : {0u, 1u}) {
            SCOPED_TRACE(std::string(big ? "big-endian" : "little-endian") + (precision ? " nano" : " micro"));
            memory_capture file(w.bytes, precision);
            ASSERT_NE(file.handle, nullptr) << file.open_error;
            EXPECT_EQ(pcap_datalink(file.handle), DLT_EN10MB);
            EXPECT_EQ(pcap_snapshot(file.handle), 262144);
            EXPECT_EQ(pcap_is_swapped(file.handle), big != host_is_big_endian());
            EXPECT_EQ(pcap_major_version(file.handle), 1);
            read_result r = read_all(file.handle);
            ASSERT_EQ(r.status, 0) << r.error;
            ASSERT_EQ(r.packets.size(), std::size(expect));
            for (size_t i = 0; i < std::size(expect); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(r.packets[i].header.seconds, expect[i].seconds);
                EXPECT_EQ(r.packets[i].header.subseconds, precision ? expect[i].nano : expect[i].micro);
                EXPECT_EQ(r.packets[i].header.captured_length, expect[i].caplen);
                EXPECT_EQ(r.packets[i].header.original_length, expect[i].len);
            }
            EXPECT_EQ(r.packets[0].bytes, counting_bytes(5));
            EXPECT_EQ(r.packets[3].bytes, bytes_of({1, 2, 3, 4}));
        }
    }
}

TEST(PcapngRead, ExtremeResolutionsAndOffsets)
{
    struct {
        const char* what;
        uint8_t resolution;
        int64_t offset;
        uint64_t time_stamp;
        int64_t seconds, micro, nano;
    } cases[] = {
        {"2^-63 at the largest stamp", 0xBF, 0, ~uint64_t(0), 1, 999999, 999999999},
        {"10^-19 at the largest stamp", 19, 0, ~uint64_t(0), 1, 844674, 844674407},
        {"whole seconds", 0, 0, 1234, 1234, 0, 0},
        {"offset wraps instead of overflowing", 6, INT64_MAX, 5000000, INT64_MIN + 4, 0, 0},
        {"negative offset", 6, -10, 1000001, -9, 1, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = one_interface_file(
            false, [&](byte_writer& w) { pcapng_block(w, EPB, pcapng_epb_body(false, 0, c.time_stamp, 0, 0, {})); },
            {{9, tsresol(c.resolution)}, {14, tsoffset(false, c.offset)}});
        for (unsigned precision : {0u, 1u}) {
            memory_capture file(bytes, precision);
            ASSERT_NE(file.handle, nullptr) << file.open_error;
            read_result r = read_all(file.handle);
            ASSERT_EQ(r.packets.size(), 1u) << r.error;
            EXPECT_EQ(r.packets[0].header.seconds, c.seconds);
            EXPECT_EQ(r.packets[0].header.subseconds, precision ? c.nano : c.micro);
        }
    }
}

TEST(PcapngRead, SectionsRestartInterfaceNumbering)
{
    byte_writer w{false, {}};
    pcapng_block(w, SHB, pcapng_shb_body(false));
    pcapng_block(w, IDB, pcapng_idb_body(false, 1, 0));
    pcapng_block(w, EPB, pcapng_epb_body(false, 0, 1000000, 1, 1, {1}));
    pcapng_block(w, SHB, pcapng_shb_body(false, 1, 2));
    pcapng_block(w, IDB, pcapng_idb_body(false, 1, 262144, {{14, tsoffset(false, 50)}}));
    pcapng_block(w, EPB, pcapng_epb_body(false, 0, 1000000, 1, 1, {2}));
    memory_capture file(w.bytes);
    ASSERT_NE(file.handle, nullptr) << file.open_error;
    read_result r = read_all(file.handle);
    ASSERT_EQ(r.status, 0) << r.error;
    ASSERT_EQ(r.packets.size(), 2u);
    EXPECT_EQ(r.packets[0].header.seconds, 1);
    EXPECT_EQ(r.packets[1].header.seconds, 51);
}

TEST(PcapngRead, OpenErrors)
{
    auto shb_then = [](std::vector<uint8_t> shb_body, auto add) {
        byte_writer w{false, {}};
        pcapng_block(w, SHB, shb_body);
        add(w);
        return w.bytes;
    };
    auto with_idb_options = [&](std::vector<idb_option> options) {
        return one_interface_file(
            false, [](byte_writer&) {}, options);
    };
    byte_writer short_shb{false, {}};
    short_shb.u32(SHB).u32(24).u32(0x1A2B3C4D).u32(0x00000001).u32(0).u32(24);
    byte_writer cut_shb{false, {}};
    cut_shb.u32(SHB).u32(28).u32(0x1A2B3C4D).u32(1).u32(0);
    byte_writer bad_bom{false, {}};
    bad_bom.u32(SHB).u32(28).u32(0x12345678).u32(1).u64(0).u32(28);
    struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* error;
    } cases[] = {
        {"version 1.1", shb_then(pcapng_shb_body(false, 1, 1), [](byte_writer&) {}),
         "unsupported pcapng savefile version 1.1"},
        {"version 2.0", shb_then(pcapng_shb_body(false, 2, 0), [](byte_writer&) {}),
         "unsupported pcapng savefile version 2.0"},
        {"header block too short", short_shb.bytes,
         "Section Header Block in pcapng dump file has invalid length 28 < _24_ < 1048576 (BT_SHB_INSANE_MAX)"},
        {"header block cut", cut_shb.bytes, "truncated pcapng dump file; tried to read 16 bytes, only got 8"},
        {"bad byte-order magic", bad_bom.bytes, "unknown file format"},
        {"only the block type", bytes_of({0x0A, 0x0D, 0x0D, 0x0A, 0, 0}), "unknown file format"},
        {"no interfaces", shb_then(pcapng_shb_body(false), [](byte_writer&) {}),
         "the capture file has no Interface Description Blocks"},
        {"packet first",
         shb_then(pcapng_shb_body(false),
                  [](byte_writer& w) { pcapng_block(w, EPB, pcapng_epb_body(false, 0, 0, 0, 0, {})); }),
         "the capture file has a packet block before any Interface Description Blocks"},
        {"interface block too short",
         shb_then(pcapng_shb_body(false),
                  [](byte_writer& w) {
                      pcapng_block(w, IDB, {1, 0, 0, 0});
                  }),
         "block of type 1 in pcapng dump file is too short"},
        {"resolution length", with_idb_options({{9, {6, 0}}}),
         "Interface Description Block has if_tsresol option with length 2 != 1"},
        {"two resolutions", with_idb_options({{9, {6}}, {9, {6}}}),
         "Interface Description Block has more than one if_tsresol option"},
        {"binary resolution too fine", with_idb_options({{9, {0xC0}}}),
         "Interface Description Block if_tsresol option resolution 2^-64 is too high"},
        {"decimal resolution too fine", with_idb_options({{9, {20}}}),
         "Interface Description Block if_tsresol option resolution 10^-20 is too high"},
        {"offset length", with_idb_options({{14, {1, 2, 3, 4}}}),
         "Interface Description Block has if_tsoffset option with length 4 != 8"},
        {"two offsets", with_idb_options({{14, tsoffset(false, 1)}, {14, tsoffset(false, 1)}}),
         "Interface Description Block has more than one if_tsoffset option"},
        {"end of options with a length", with_idb_options({{0, {1, 2, 3, 4}}}),
         "Interface Description Block has opt_endofopt option with length 4 != 0"},
        {"option longer than the block",
         shb_then(pcapng_shb_body(false),
                  [](byte_writer& w) {
                      byte_writer b{false, {}};
                      b.u16(1).u16(0).u32(0).u16(2).u16(400).u32(0);
                      pcapng_block(w, IDB, b.bytes);
                  }),
         "block of type 1 in pcapng dump file is too short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memory_capture file(c.file);
        EXPECT_EQ(file.handle, nullptr);
        EXPECT_EQ(file.open_error, c.error);
    }
}

TEST(PcapngRead, BlockErrors)
{
    auto file = [](auto add) {
        return one_interface_file(false, [&](byte_writer& w) {
            pcapng_block(w, EPB, pcapng_epb_body(false, 0, 0, 1, 1, {1}));
            add(w);
        });
    };
    expect_record_faults({
        {"length not a multiple of 4", file([](byte_writer& w) { w.u32(5).u32(14).u32(0).u16(0).u32(14); }),
         "block in pcapng dump file has a length of 14 that is not a multiple of 4"},
        {"length below a block header", file([](byte_writer& w) { w.u32(5).u32(8); }),
         "block in pcapng dump file has a length of 8 < 12"},
        {"trailer differs", file([](byte_writer& w) { w.u32(5).u32(16).u32(0).u32(20); }),
         "block total length in header and trailer don't match"},
        {"file ends inside a block", file([](byte_writer& w) { w.u32(5).u32(64).u32(0); }),
         "truncated pcapng dump file; tried to read 56 bytes, only got 4"},
        {"file ends inside a block header", file([](byte_writer& w) { w.u32(5).u16(64); }),
         "truncated pcapng dump file; tried to read 8 bytes, only got 6"},
        {"huge block", file([](byte_writer& w) { w.u32(5).u32(0x7FFFFFF0).u32(0); }),
         "pcapng block size 2147483632 > maximum 16777216"},
        {"unknown interface",
         file([](byte_writer& w) { pcapng_block(w, EPB, pcapng_epb_body(false, 3, 0, 1, 1, {1})); }),
         "a packet arrived on interface 3, but there's no Interface Description Block for that interface"},
        {"beyond the snapshot",
         file([](byte_writer& w) { pcapng_block(w, EPB, pcapng_epb_body(false, 0, 0, 262145, 262145, {})); }),
         "invalid packet capture length 262145, bigger than snaplen of 262144"},
        {"data beyond the block", file([](byte_writer& w) {
             pcapng_block(w, EPB, pcapng_epb_body(false, 0, 0, 100, 100, {1, 2, 3, 4}));
         }),
         "block of type 6 in pcapng dump file is too short"},
        {"enhanced packet block without its fields", file([](byte_writer& w) {
             pcapng_block(w, EPB, {0, 0, 0, 0});
         }),
         "block of type 6 in pcapng dump file is too short"},
        {"second interface of another link type",
         file([](byte_writer& w) { pcapng_block(w, IDB, pcapng_idb_body(false, 105, 0)); }),
         "an interface has a type 105 different from the type of the first interface"},
        {"second interface with another snapshot",
         file([](byte_writer& w) { pcapng_block(w, IDB, pcapng_idb_body(false, 1, 100)); }),
         "an interface has a snapshot length 100 different from the snapshot length of the first interface"},
        {"section of the other byte order", file([](byte_writer& w) { pcapng_block(w, SHB, pcapng_shb_body(true)); }),
         "the file has sections with different byte orders"},
        {"section of another major version",
         file([](byte_writer& w) { pcapng_block(w, SHB, pcapng_shb_body(false, 2, 0)); }),
         "unknown pcapng savefile major version number 2"},
        {"section with a bad magic", file([](byte_writer& w) { pcapng_block(w, SHB, std::vector<uint8_t>(16, 0x77)); }),
         "the file has a section with a bad byte order magic field"},
        {"new section reuses an old interface", file([](byte_writer& w) {
             pcapng_block(w, SHB, pcapng_shb_body(false));
             pcapng_block(w, EPB, pcapng_epb_body(false, 0, 0, 1, 1, {1}));
         }),
         "a packet arrived on interface 0, but there's no Interface Description Block for that interface"},
    });
}

TEST(PcapngRead, LinkTypeCodesAndSnapshot)
{
    byte_writer w{true, {}};
    pcapng_block(w, SHB, pcapng_shb_body(true));
    pcapng_block(w, IDB, pcapng_idb_body(true, 101, 96));
    pcapng_block(w, IDB, pcapng_idb_body(true, 101, 96));
    byte_writer spb{true, {}};
    spb.u32(200).raw(counting_bytes(96));
    pcapng_block(w, SPB, spb.bytes);
    memory_capture file(w.bytes);
    ASSERT_NE(file.handle, nullptr) << file.open_error;
    EXPECT_EQ(pcap_datalink(file.handle), DLT_RAW);
    EXPECT_EQ(pcap_snapshot(file.handle), 96);
    read_result r = read_all(file.handle);
    ASSERT_EQ(r.packets.size(), 1u) << r.error;
    EXPECT_EQ(r.packets[0].header.captured_length, 96u);
    EXPECT_EQ(r.packets[0].header.original_length, 200u);
}
