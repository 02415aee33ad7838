// Checksums and CRCs.
#pragma once

#include <cstdint>

struct checksum_piece {
    const uint8_t* data;
    uint32_t length;
};

uint16_t internet_checksum(const checksum_piece* pieces, int count);
uint16_t internet_checksum_expected(uint16_t received, uint16_t computed);
uint16_t osi_checksum_expected(const uint8_t* data, int checksum_offset, int length);
uint16_t crc10_update(uint16_t crc, const uint8_t* data, int length);
