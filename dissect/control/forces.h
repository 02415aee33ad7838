// What other files call of forces.cpp.
#pragma once

#include "dissect/core/dissect.h"

void forces_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
