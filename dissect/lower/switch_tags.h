// What other files call of switch_tags.cpp.
#pragma once

#include "dissect/core/dissect.h"

void brcm_tag_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void brcm_tag_prepend_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void dsa_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void edsa_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
