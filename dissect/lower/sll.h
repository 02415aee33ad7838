// What other files call of sll.cpp.
#pragma once

#include "dissect/core/dissect.h"

void sll2_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void sll_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
