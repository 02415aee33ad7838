// What other files call of atalk.cpp.
#pragma once

#include <span>

#include "dissect/core/span.h"

void aarp_print(dissect_context* ctx, pdu_span pdu);
void atalk_print(dissect_context* ctx, pdu_span pdu);
uint32_t llap_print(dissect_context* ctx, pdu_span pdu);
uint32_t ltalk_link_print(dissect_context* ctx, pdu_span frame);

// A DDP type whose datagrams a printer of another folder decodes (EIGRP); the
// printer gets the DDP payload.
struct ddp_type_row {
    uint8_t type;
    void (*print)(dissect_context* ctx, pdu_span payload);
};
extern const std::span<const ddp_type_row> ddp_type_rows; // the table: dissect/rows/ddp_types.cpp
