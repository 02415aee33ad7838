// What other files call of ntp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void ntp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
