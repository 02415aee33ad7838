// What other files call of pgm.cpp.
#pragma once

#include <span>

#include "dissect/core/ip_demux.h"
#include "dissect/core/span.h"

void pgm_print(dissect_context* ctx, pdu_span pdu, const ip_carrier& ip);

// A -T type whose messages ride in ODATA and RDATA packets (ZMTP/1.0 under
// -T pgm_zmtp1); the printer gets the TSDU.
struct pgm_payload_row {
    int32_t packet_type;
    void (*print)(dissect_context* ctx, pdu_span tsdu);
};
extern const std::span<const pgm_payload_row> pgm_payload_rows; // the table: dissect/rows/pgm_payloads.cpp
