// What other files call of tftp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void tftp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
