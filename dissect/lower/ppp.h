// What other files call of ppp.cpp.
#pragma once

#include <span>

#include "capture/registries/ppp_protocols.h"
#include "dissect/core/span.h"

uint32_t ppp_bsdos_link_print(dissect_context* ctx, pdu_span frame);
uint32_t ppp_hdlc_link_print(dissect_context* ctx, pdu_span frame);
uint32_t ppp_link_print(dissect_context* ctx, pdu_span frame);
uint32_t ppp_print(dissect_context* ctx, pdu_span frame);

// A protocol PPP carries, by the number in PPP's protocol field; PPP's own
// control and authentication protocols are not rows.
struct ppp_protocol_row {
    uint16_t protocol;
    void (*print)(dissect_context* ctx, pdu_span payload);
};
extern const std::span<const ppp_protocol_row> ppp_protocol_rows; // the table: dissect/rows/ppp.cpp
