// What other files call of tcp_options.cpp.
#pragma once

#include "dissect/core/dissect.h"

void tcp_fastopen_print(dissect_context* ctx, const uint8_t* data, uint32_t length, int experimental);
