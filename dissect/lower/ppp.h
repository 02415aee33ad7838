// What other files call of ppp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void ppp_bsdos_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void ppp_hdlc_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void ppp_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
uint32_t ppp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
