// What other files call of stp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void stp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
