// Checksums that dissectors verify: the Internet checksum over pieces (a
// pseudo-header and the data need not lie together), summed eight bytes at a
// time because -v checks every TCP and UDP packet; the ISO 8473 checksum; and
// the CRC-10 of ATM OAM cells.
#include "dissect/core/checksum.h"
#include "dissect/core/fields.h"

#include <array>

namespace
{

uint64_t fold16(uint64_t sum)
{
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return sum;
}

// Adds the eight bytes at p to low; a carry out of it counts in high.
inline uint64_t add_word(uint64_t low, uint64_t& high, const uint8_t* p)
{
    uint64_t word;
    memcpy(&word, p, 8);
    low += word;
    high += low < word;
    return low;
}

// The sum of a piece as big-endian words, as if it began at an even
// position, folded to 16 bits. On a little-endian host the words are summed
// as they lie, eight bytes at a time, and the folded sum swapped at the end:
// the one's complement sum does not depend on the byte order.
uint64_t piece_sum(const uint8_t* p, uint32_t n)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes a word, 32 bytes a step; the carries out of 64 bits
    // collect in the upper half and are added back at the end.
    uint64_t low = 0;
    uint64_t high = 0;
    uint32_t at = 0;
    for (; at + 32 <= n; at += 32) {
        low = add_word(low, high, p + at);
        low = add_word(low, high, p + at + 8);
        low = add_word(low, high, p + at + 16);
        low = add_word(low, high, p + at + 24);
    }
    for (; at + 8 <= n; at += 8)
        low = add_word(low, high, p + at);
    uint64_t sum = low + high;
    sum += sum < high;
    sum = (sum & 0xffffffff) + (sum >> 32);
    if (at + 4 <= n) {
        uint32_t word;
        memcpy(&word, p + at, 4);
        sum += word;
        at += 4;
    }
    if (at + 2 <= n) {
        sum += unnoted::host_u16(p + at);
        at += 2;
    }
    if (at < n)
        sum += p[at];
    return __builtin_bswap16(static_cast<uint16_t>(fold16(sum)));
#else
    uint64_t sum = 0;
    uint32_t at = 0;
    for (; at + 1 < n; at += 2)
        sum += unnoted::be_u16(p + at);
    if (at < n)
        sum += uint32_t{p[at]} << 8;
    return fold16(sum);
#endif
}

} // namespace

uint16_t internet_checksum(const checksum_piece* pieces, int count)
{
    // Summed as big-endian words over the concatenated pieces; a piece that
    // begins at an odd position adds its sum with the bytes swapped.
    uint64_t sum = 0;
    bool odd = false;
    for (int i = 0; i < count; ++i) {
        const uint32_t n = pieces[i].length;
        if (n == 0)
            continue;
        uint64_t part = piece_sum(pieces[i].data, n);
        if (odd)
            part = __builtin_bswap16(static_cast<uint16_t>(part));
        sum += part;
        odd ^= (n & 1) != 0;
    }
    sum = fold16(sum);
    auto result = static_cast<uint16_t>(~sum);
    // Stored natively, the result gives the checksum bytes in network order.
    uint8_t bytes[2] = {static_cast<uint8_t>(result >> 8), static_cast<uint8_t>(result)};
    return load_host_u16(bytes);
}

uint16_t internet_checksum_expected(uint16_t received, uint16_t computed)
{
    uint8_t bytes[2];
    memcpy(bytes, &computed, 2);
    uint32_t sum = uint32_t{received} + load_be_u16(bytes);
    sum = (sum & 0xffff) + (sum >> 16);
    sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<uint16_t>(sum);
}

namespace
{

// The two running sums over n bytes: each byte adds to c0, and c1 adds c0
// after every byte. Eight bytes at a time, a block adds 8 * c0 to c1 plus
// its bytes weighted 8 down to 1; the weighted sums come from multiplying
// the even and the odd bytes, spread into 16-bit lanes, by the weights in
// lanes, and no lane carries. The sums are 64 bits wide: c1 of a PDU of
// some 6 KB passes 32 bits.
void osi_sums(const uint8_t* p, uint32_t n, uint64_t& c0, uint64_t& c1)
{
    constexpr uint64_t lanes = 0x00ff00ff00ff00ffu;
    constexpr uint64_t ones = 0x0001000100010001u;
    constexpr uint64_t even_weights = 0x0008000600040002u; // bytes 0, 2, 4, 6
    constexpr uint64_t odd_weights = 0x0007000500030001u;  // bytes 1, 3, 5, 7
    uint32_t at = 0;
    for (; at + 8 <= n; at += 8) {
        uint64_t word = unnoted::host_u64(p + at);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        word = __builtin_bswap64(word);
#endif
        const uint64_t even = word & lanes;
        const uint64_t odd = (word >> 8) & lanes;
        c1 += 8 * c0 + ((even * even_weights) >> 48) + ((odd * odd_weights) >> 48);
        c0 += ((even + odd) * ones) >> 48;
    }
    for (; at < n; ++at) {
        c0 += p[at];
        c1 += c0;
    }
}

} // namespace

uint16_t osi_checksum_expected(const uint8_t* data, int checksum_offset, int length)
{
    // The checksum field counts as zeros.
    const int64_t n = length > 0 ? length : 0;
    const auto clamp = [n](int64_t at) { return static_cast<uint32_t>(at < 0 ? 0 : at > n ? n : at); };
    const uint32_t field_start = clamp(checksum_offset);
    const uint32_t field_end = clamp(int64_t{checksum_offset} + 2);
    uint64_t c0 = 0;
    uint64_t c1 = 0;
    osi_sums(data, field_start, c0, c1);
    c1 += (field_end - field_start) * c0;
    osi_sums(data + field_end, clamp(n) - field_end, c0, c1);
    c0 %= 255;
    c1 %= 255;
    const auto s0 = static_cast<int64_t>(c0);
    const auto s1 = static_cast<int64_t>(c1);
    int64_t m = int64_t{length - checksum_offset} * s0;
    int64_t x = m - s0 - s1;
    int64_t y = s1 - m - 1;
    if (y >= 0)
        ++y;
    if (x < 0)
        --x;
    x %= 255;
    y %= 255;
    if (x == 0)
        x = 255;
    if (y == 0)
        y = 255;
    return static_cast<uint16_t>((static_cast<uint64_t>(x) << 8) | (static_cast<uint64_t>(y) & 0xff));
}

namespace
{
constexpr std::array<uint16_t, 256> build_crc10_table()
{
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 2;
        for (int bit = 0; bit < 8; ++bit) {
            bool top = crc & 0x200;
            crc = (crc << 1) & 0x3ff;
            if (top)
                crc ^= 0x633 & 0x3ff;
        }
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}

constexpr std::array<uint16_t, 256> crc10_table = build_crc10_table();
static_assert(crc10_table[1] == 563 && crc10_table[2] == 597 && crc10_table[7] == 767);
} // namespace

uint16_t crc10_update(uint16_t crc, const uint8_t* data, int length)
{
    for (int i = 0; i < length; ++i)
        crc = static_cast<uint16_t>(((crc << 8) & 0x3ff) ^ crc10_table[(crc >> 2) & 0xff] ^ data[i]);
    return crc;
}
