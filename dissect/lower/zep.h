// What other files call of zep.cpp.
#pragma once

#include "dissect/core/dissect.h"

void ieee802_15_4_tap_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void zep_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
