// What other files call of atm.cpp.
#pragma once

#include <span>

#include "dissect/core/dissect.h"

void atm_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void cip_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
// h is 1 when one byte comes before the 4-byte cell header.
void oam_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t h);
void sunatm_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);

// A reserved channel of VPI 0 whose cells a printer of another folder decodes
// (ILMI): the walk prints the label, then hands the printer the whole frame.
struct atm_channel_row {
    uint32_t vci;
    const char* label;
    void (*print)(dissect_context* ctx, pdu_span frame);
};
extern const std::span<const atm_channel_row> atm_channel_rows; // the table: dissect/rows/atm_channels.cpp
