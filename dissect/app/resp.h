// What other files call of resp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void resp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
