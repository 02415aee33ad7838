// What other files call of fddi.cpp.
#pragma once

#include "dissect/core/dissect.h"

void fddi_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
uint32_t fddi_print(dissect_context* ctx, pdu_span frame);
