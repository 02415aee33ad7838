// What other files call of radiotap.cpp.
#pragma once

#include "dissect/core/dissect.h"

void ieee802_11_radio_avs_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void ieee802_11_radio_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void prism_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
