// What other files call of ip6.cpp.
#pragma once

#include "dissect/core/dissect.h"

void ip6_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
uint16_t ip6_pseudo_checksum(dissect_context* ctx, const uint8_t* ip6_header, const uint8_t* p, uint32_t length,
                             uint32_t covered_length, uint32_t next_header);
void ip6_final_destination(dissect_context* ctx, uint8_t destination[16], const uint8_t* ip6_header);
