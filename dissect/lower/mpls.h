// What other files call of mpls.cpp.
#pragma once

#include "dissect/core/dissect.h"

void mpls_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
