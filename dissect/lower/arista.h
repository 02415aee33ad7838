// What other files call of arista.cpp.
#pragma once

#include "dissect/core/dissect.h"

int arista_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
