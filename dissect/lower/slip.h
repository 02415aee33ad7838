// What other files call of slip.cpp.
#pragma once

#include "dissect/core/dissect.h"

void slip_bsdos_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void slip_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
