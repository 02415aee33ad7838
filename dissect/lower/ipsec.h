// What other files call of ipsec.cpp.
#pragma once

#include "dissect/core/dissect.h"

int ah_print(dissect_context* ctx, const uint8_t* ah_header);
void esp_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const uint8_t* ip_header, uint32_t ip_version,
               int fragmented, uint32_t ttl);
void ipcomp_print(dissect_context* ctx, const uint8_t* p);
void mobile_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
