// What other files call of mobility.cpp.
#pragma once

#include "dissect/core/dissect.h"

int mobility_print(dissect_context* ctx, const uint8_t* mobility_header, const uint8_t* ip6_header);
