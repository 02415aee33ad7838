// What other files call of atm.cpp.
#pragma once

#include "dissect/core/dissect.h"

void atm_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void cip_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
// h is 1 when one byte comes before the 4-byte cell header.
void oam_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t h);
void sunatm_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
