// What other files call of babel.cpp.
#pragma once

#include "dissect/core/dissect.h"

void babel_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
