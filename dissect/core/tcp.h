// What other files call of tcp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void tcp_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const uint8_t* ip_header, int fragmented);
uint16_t tcp_checksum_ipv4(dissect_context* ctx, const uint8_t* ip_header, const uint8_t* segment, uint32_t length);
uint16_t tcp_checksum_ipv6(dissect_context* ctx, const uint8_t* ip6_header, const uint8_t* segment, uint32_t length);
void tcp_rst_data_print(dissect_context* ctx, const uint8_t* data, uint32_t length);
