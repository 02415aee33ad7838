// What other files call of isakmp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void isakmp_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const uint8_t* ip_header);
void isakmp_rfc3948_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const uint8_t* ip_header,
                          uint32_t ip_version, int fragmented, uint32_t ttl);
