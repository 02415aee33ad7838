// Damaged capture files: whatever the damage, reading ends with the file's
// end or one error text, never a fault.
#include "capture/pcap.h"
#include "tests/capture/capture_fixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace capture_test;

namespace
{

std::vector<uint8_t> sample_pcap(bool big, uint32_t magic, uint32_t link_type)
{
    byte_writer w = pcap_file(big, magic, 2, 4, 128, link_type);
    for (uint32_t i = 0; i < 6; ++i) {
        uint32_t size = 10 + 13 * i;
        w.u32(i).u32(i * 1000).u32(size).u32(size + 3);
        if (magic == 0xA1B2CD34)
            w.u32(0).u32(0);
        w.raw(counting_bytes(size, static_cast<uint8_t>(i)));
    }
    return w.bytes;
}

std::vector<uint8_t> sample_pcapng(bool big, uint16_t link_type)
{
    byte_writer w{big, {}};
    pcapng_block(w, 0x0A0D0D0A, pcapng_shb_body(big));
    pcapng_block(w, 1, pcapng_idb_body(big, link_type, 0, {{9, {0x8A}}, {14, {0, 0, 0, 0, 0, 0, 0, 9}}}));
    pcapng_block(w, 1, pcapng_idb_body(big, link_type, 0, {{9, {9}}}));
    for (uint32_t i = 0; i < 5; ++i)
        pcapng_block(w, 6, pcapng_epb_body(big, i % 2, 123456789ull * i, 20 + i, 40, counting_bytes(20 + i)));
    byte_writer spb{big, {}};
    spb.u32(12).raw(counting_bytes(12));
    pcapng_block(w, 3, spb.bytes);
    return w.bytes;
}

void mutate_and_read(std::vector<uint8_t> file, std::mt19937& random)
{
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    switch (pick(4)) {
    case 0: // cut short
        file.resize(pick(file.size() + 1));
        break;
    case 1: // damage a few bytes
        for (size_t n = 1 + pick(4); n > 0; --n)
            file[pick(file.size())] = static_cast<uint8_t>(random());
        break;
    case 2: // damage a length field to an extreme
        for (size_t at = pick(file.size() - 4), i = 0; i < 4; ++i)
            file[at + i] = pick(2) ? 0xFF : 0x00;
        break;
    default: // both
        file[pick(file.size())] ^= static_cast<uint8_t>(1u << pick(8));
        file.resize(file.size() - pick(file.size() / 4));
    }
    for (unsigned precision : {0u, 1u}) {
        memory_capture capture(file, precision);
        if (capture.handle == nullptr) {
            EXPECT_FALSE(capture.open_error.empty());
            continue;
        }
        read_result r = read_all(capture.handle);
        ASSERT_TRUE(r.status == 0 || r.status == -1);
        if (r.status == -1) {
            EXPECT_FALSE(r.error.empty());
        }
        for (const packet& p : r.packets)
            EXPECT_LE(p.header.captured_length, static_cast<uint32_t>(pcap_snapshot(capture.handle)));
    }
}

} // namespace

TEST(DamagedFiles, ReadEndsCleanly)
{
    const std::vector<std::vector<uint8_t>> samples = {
        sample_pcap(false, 0xA1B2C3D4, DLT_EN10MB),
        sample_pcap(true, 0xA1B23C4D, DLT_LINUX_SLL),
        sample_pcap(false, 0xA1B2CD34, DLT_EN10MB),
        sample_pcap(!host_is_big_endian(), 0xA1B2C3D4, DLT_USB_LINUX_MMAPPED),
        sample_pcap(!host_is_big_endian(), 0xA1B2C3D4, DLT_NFLOG),
        sample_pcapng(false, DLT_EN10MB),
        sample_pcapng(true, DLT_LINUX_SLL2),
        sample_pcapng(!host_is_big_endian(), DLT_PFLOG),
    };
    std::mt19937 random(2024);
    for (const auto& sample : samples) {
        {
            memory_capture intact(sample);
            ASSERT_NE(intact.handle, nullptr) << intact.open_error;
            EXPECT_EQ(read_all(intact.handle).status, 0);
        }
        for (int round = 0; round < 1500; ++round)
            mutate_and_read(sample, random);
    }
}
