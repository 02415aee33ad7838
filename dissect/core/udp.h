// What other files call of udp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void udp_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const uint8_t* ip_header, int fragmented,
               uint32_t ttl);
void print_udp_endpoints(dissect_context* ctx, const uint8_t* ip_header, int source_port, int destination_port);
uint16_t udp_checksum_ipv4(dissect_context* ctx, const uint8_t* ip_header, const uint8_t* datagram, uint32_t covered);
uint16_t udp_checksum_ipv6(dissect_context* ctx, const uint8_t* ip6_header, const uint8_t* datagram, uint32_t covered);
