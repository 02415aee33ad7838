// What other files call of dtp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void dtp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
