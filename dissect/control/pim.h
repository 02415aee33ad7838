// What other files call of pim.cpp.
#pragma once

#include "dissect/core/dissect.h"

void cisco_autorp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void pim_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const uint8_t* ip_header);
void pimv1_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
