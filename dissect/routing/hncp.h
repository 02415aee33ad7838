// What other files call of hncp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void hncp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
