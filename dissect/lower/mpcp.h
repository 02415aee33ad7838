// What other files call of mpcp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void mpcp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
