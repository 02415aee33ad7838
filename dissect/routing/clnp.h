// What other files call of clnp.cpp.
#pragma once

#include "dissect/core/span.h"

// From the NLPID byte on; false when the header is rejected and the caller should dump the PDU.
bool clnp_print(dissect_context* ctx, pdu_span pdu);
// The verdict on an ISO 8473 checksum field `offset` bytes into the area.
void osi_checksum_verdict_print(dissect_context* ctx, const uint8_t* start, uint16_t checksum, int offset,
                                uint32_t length);
