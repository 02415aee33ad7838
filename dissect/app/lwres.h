// What other files call of lwres.cpp.
#pragma once

#include "dissect/core/dissect.h"

void lwres_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
