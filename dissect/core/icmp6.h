// What other files call of icmp6.cpp.
#pragma once

#include "dissect/core/dissect.h"
#include "dissect/core/ip_demux.h"

void icmp6_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const ip_carrier& ip);
