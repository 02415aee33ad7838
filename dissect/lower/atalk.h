// What other files call of atalk.cpp.
#pragma once

#include "dissect/core/dissect.h"

void aarp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void atalk_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
uint32_t llap_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
uint32_t ltalk_link_print(dissect_context* ctx, pdu_span frame);
