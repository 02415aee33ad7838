// What other files call of igmp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void igmp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
