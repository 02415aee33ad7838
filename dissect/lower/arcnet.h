// What other files call of arcnet.cpp.
#pragma once

#include "dissect/core/dissect.h"

void arcnet_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void arcnet_linux_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
