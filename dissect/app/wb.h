// What other files call of wb.cpp.
#pragma once

#include "dissect/core/dissect.h"

void wb_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
