// What other files call of udld.cpp.
#pragma once

#include "dissect/core/dissect.h"

void udld_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
