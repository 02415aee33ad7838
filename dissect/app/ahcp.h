// What other files call of ahcp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void ahcp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
