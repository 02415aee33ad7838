// What other files call of rtl.cpp.
#pragma once

#include "dissect/core/dissect.h"

void rtl_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const link_address_ref* source,
               const link_address_ref* destination);
