// What other files call of atm.cpp.
#pragma once

#include "dissect/core/dissect.h"

uint32_t atm_link_print(dissect_context* ctx, pdu_span frame);
uint32_t cip_link_print(dissect_context* ctx, pdu_span frame);
// h is 1 when one byte comes before the 4-byte cell header.
void oam_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t h);
uint32_t sunatm_link_print(dissect_context* ctx, pdu_span frame);
