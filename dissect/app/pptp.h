// What other files call of pptp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void pptp_print(dissect_context* ctx, const uint8_t* p);
