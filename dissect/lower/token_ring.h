// What other files call of token_ring.cpp.
#pragma once

#include "dissect/core/dissect.h"

void token_ring_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
uint32_t token_ring_print(dissect_context* ctx, pdu_span frame);
