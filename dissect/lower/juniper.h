// What other files call of juniper.cpp.
#pragma once

#include "dissect/core/dissect.h"

void juniper_atm1_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void juniper_atm2_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void juniper_chdlc_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void juniper_es_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void juniper_ether_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void juniper_frelay_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void juniper_ggsn_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void juniper_mfr_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void juniper_mlfr_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void juniper_mlppp_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void juniper_monitor_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void juniper_ppp_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void juniper_pppoe_atm_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void juniper_pppoe_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void juniper_services_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
