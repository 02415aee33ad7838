// What other files call of igmp.cpp.
#pragma once

#include <span>

#include "dissect/core/span.h"

void igmp_print(dissect_context* ctx, pdu_span pdu);

// An IGMP type whose messages a printer of another folder decodes (DVMRP, PIM
// version 1). The walk prints "igmp <name>", then " [len n]" for a message
// shorter than minimum_length, else hands the whole message, IGMP header
// included, to the printer.
struct igmp_type_row {
    uint8_t type;
    const char* name;
    uint32_t minimum_length;
    void (*print)(dissect_context* ctx, pdu_span message);
};
extern const std::span<const igmp_type_row> igmp_type_rows; // the table: dissect/rows/igmp_types.cpp
