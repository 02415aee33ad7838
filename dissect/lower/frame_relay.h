// What other files call of frame_relay.cpp.
#pragma once

#include "dissect/core/dissect.h"

void fr_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
uint32_t fr_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void mfr_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
uint32_t mfr_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
