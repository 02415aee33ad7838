// What other files call of pppoe.cpp.
#pragma once

#include "dissect/core/dissect.h"

void pppoe_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
uint32_t pppoe_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
