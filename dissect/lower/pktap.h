// What other files call of pktap.cpp.
#pragma once

#include "dissect/core/dissect.h"

void pktap_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
