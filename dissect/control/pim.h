// What other files call of pim.cpp.
#pragma once

#include "dissect/core/dissect.h"
#include "dissect/core/ip_demux.h"

void cisco_autorp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
void pim_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const ip_carrier& ip);
void pimv1_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
