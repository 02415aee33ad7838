// What other files call of zephyr.cpp.
#pragma once

#include "dissect/core/dissect.h"

void zephyr_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
