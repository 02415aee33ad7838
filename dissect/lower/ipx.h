// What other files call of ipx.cpp.
#pragma once

#include "dissect/core/dissect.h"

void ipx_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
