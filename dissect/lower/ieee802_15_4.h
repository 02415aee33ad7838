// What other files call of ieee802_15_4.cpp.
#pragma once

#include "dissect/core/dissect.h"

void ieee802_15_4_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
