// What other files call of atm.cpp.
#pragma once

#include <span>

#include "dissect/core/span.h"

uint32_t atm_link_print(dissect_context* ctx, pdu_span frame);
uint32_t cip_link_print(dissect_context* ctx, pdu_span frame);
// cell_header_at is 1 when one byte comes before the 4-byte cell header.
void oam_print(dissect_context* ctx, pdu_span cell, uint32_t cell_header_at);
uint32_t sunatm_link_print(dissect_context* ctx, pdu_span frame);

// A reserved channel of VPI 0 whose cells a printer of another folder decodes
// (ILMI): the walk prints the label, then hands the printer the whole frame.
struct atm_channel_row {
    uint32_t vci;
    const char* label;
    void (*print)(dissect_context* ctx, pdu_span frame);
};
extern const std::span<const atm_channel_row> atm_channel_rows; // the table: dissect/rows/atm_channels.cpp
