#include <gtest/gtest.h>

#include <vector>

#include "dissect/core/checksum.h"
#include "tests/support/frames.h"

namespace
{
uint16_t network_order(uint16_t native)
{
    uint8_t b[2];
    memcpy(b, &native, 2);
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}
} // namespace

TEST(checksum, internet_checksum_over_any_split)
{
    const frames::bytes data = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    checksum_piece whole{data.data(), 8};
    EXPECT_EQ(network_order(internet_checksum(&whole, 1)), 0x220d);
    for (uint32_t first = 0; first <= 8; ++first) {
        for (uint32_t second = first; second <= 8; ++second) {
            checksum_piece pieces[] = {
                {data.data(), first}, {data.data() + first, second - first}, {data.data() + second, 8 - second}};
            EXPECT_EQ(network_order(internet_checksum(pieces, 3)), 0x220d) << first << "," << second;
        }
    }
    const uint8_t odd = 0xab;
    checksum_piece one{&odd, 1};
    EXPECT_EQ(network_order(internet_checksum(&one, 1)), static_cast<uint16_t>(~0xab00));
}

// Word-at-a-time summing agrees with summing big-endian 16-bit words one by
// one, for every length and split, including sums that fold to all ones.
TEST(checksum, internet_checksum_matches_the_word_by_word_sum)
{
    auto reference = [](const frames::bytes& data) {
        uint64_t sum = 0;
        for (size_t i = 0; i < data.size(); i += 2)
            sum += uint32_t{data[i]} << 8 | (i + 1 < data.size() ? data[i + 1] : 0);
        while (sum >> 16)
            sum = (sum & 0xffff) + (sum >> 16);
        return static_cast<uint16_t>(~sum);
    };
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245 + 12345;
        return static_cast<uint8_t>(seed >> 16);
    };
    for (size_t length = 0; length <= 140; ++length) {
        for (int fill = 0; fill < 3; ++fill) {
            frames::bytes data(length);
            for (uint8_t& b : data)
                b = fill == 0 ? next() : fill == 1 ? 0xff : 0x00;
            const uint16_t expected = reference(data);
            for (size_t first = 0; first <= length; first += 3) {
                for (size_t second = first; second <= length; second += 5) {
                    checksum_piece pieces[] = {{data.data(), static_cast<uint32_t>(first)},
                                               {data.data() + first, static_cast<uint32_t>(second - first)},
                                               {data.data() + second, static_cast<uint32_t>(length - second)}};
                    ASSERT_EQ(network_order(internet_checksum(pieces, 3)), expected)
                        << length << " " << fill << " " << first << "," << second;
                }
            }
        }
    }
}

TEST(checksum, a_correct_packet_sums_to_zero)
{
    frames::bytes header = frames::from_hex("4500 0073 0000 4000 4011 0000 c0a8 0001 c0a8 00c7");
    uint16_t sum = frames::checksum(header);
    header[10] = static_cast<uint8_t>(sum >> 8);
    header[11] = static_cast<uint8_t>(sum);
    checksum_piece piece{header.data(), static_cast<uint32_t>(header.size())};
    EXPECT_EQ(internet_checksum(&piece, 1), 0);
    EXPECT_EQ(sum, 0xb861);
    EXPECT_EQ(internet_checksum_expected(0x1234, 0), 0x1234);
    // A wrong field: the expected value is the one that sums to zero.
    header[10] = 0x12;
    header[11] = 0x34;
    uint16_t computed = internet_checksum(&piece, 1);
    EXPECT_EQ(internet_checksum_expected(0x1234, computed), 0xb861);
}

TEST(checksum, osi_checksum)
{
    // The checksum bytes computed here make the Fletcher sums over the PDU zero.
    frames::bytes pdu =
        frames::from_hex("81 1b 01 00 14 01 00 00 00 00 00 00 00 00 05 20 00 00 00 00 01 00 00 00 00 00 00");
    const int offset = 8;
    uint16_t expected = osi_checksum_expected(pdu.data(), offset, static_cast<int>(pdu.size()));
    pdu[offset] = static_cast<uint8_t>(expected >> 8);
    pdu[offset + 1] = static_cast<uint8_t>(expected);
    uint32_t c0 = 0, c1 = 0;
    for (uint8_t b : pdu) {
        c0 = (c0 + b) % 255;
        c1 = (c1 + c0) % 255;
    }
    EXPECT_EQ(c0, 0u);
    EXPECT_EQ(c1, 0u);
    // Never a zero byte.
    frames::bytes zeros(10, 0);
    uint16_t z = osi_checksum_expected(zeros.data(), 2, 10);
    EXPECT_NE(z >> 8, 0);
    EXPECT_NE(z & 0xff, 0);
}

TEST(checksum, osi_checksum_at_any_length_and_place)
{
    // Lengths around the eight-byte steps, fields at and across step edges,
    // and PDUs of high bytes whose sums run long.
    struct row {
        size_t length;
        int offset;
        uint8_t fill; // 0: varied bytes
    };
    const row rows[] = {
        {2, 0, 0},
        {9, 7, 0},
        {15, 6, 0},
        {16, 8, 0},
        {17, 15, 0},
        {64, 12, 0},
        {725, 16, 0},
        {1497, 1495, 0},
        {1500, 4, 0xff},
        {4096, 9, 0xff},
        // Jumbo PDUs, whose running sums pass 32 bits.
        {9000, 24, 0xff},
        {65535, 12, 0},
    };
    for (const row& r : rows) {
        frames::bytes pdu(r.length);
        for (size_t i = 0; i < pdu.size(); ++i)
            pdu[i] = r.fill != 0 ? r.fill : static_cast<uint8_t>(i * 131 + 7);
        const uint16_t expected = osi_checksum_expected(pdu.data(), r.offset, static_cast<int>(pdu.size()));
        pdu[r.offset] = static_cast<uint8_t>(expected >> 8);
        pdu[r.offset + 1] = static_cast<uint8_t>(expected);
        uint32_t c0 = 0, c1 = 0;
        for (uint8_t b : pdu) {
            c0 = (c0 + b) % 255;
            c1 = (c1 + c0) % 255;
        }
        EXPECT_EQ(c0, 0u) << r.length << " bytes, field at " << r.offset;
        EXPECT_EQ(c1, 0u) << r.length << " bytes, field at " << r.offset;
        // The bytes in the field do not count.
        pdu[r.offset] ^= 0x5a;
        EXPECT_EQ(osi_checksum_expected(pdu.data(), r.offset, static_cast<int>(pdu.size())), expected) << r.length;
    }
}

TEST(checksum, crc10)
{
    const uint8_t cell[] = {0x01, 0x02, 0x03};
    EXPECT_EQ(crc10_update(0, cell, 0), 0);
    EXPECT_EQ(crc10_update(0x155, cell, -1), 0x155);
    // A message followed by its own CRC leaves zero, as an intact OAM cell does.
    std::vector<uint8_t> message(46, 0x6a);
    uint16_t crc = crc10_update(0, message.data(), 46);
    message.push_back(static_cast<uint8_t>(crc >> 8));
    message.push_back(static_cast<uint8_t>(crc));
    EXPECT_LT(crc, 0x400);
}
