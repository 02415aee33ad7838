// What other files call of ipsec.cpp.
#pragma once

#include "dissect/core/dissect.h"

int ah_print(dissect_context* ctx, const uint8_t* ah_header);
void esp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void ipcomp_print(dissect_context* ctx, const uint8_t* p);
void mobile_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
