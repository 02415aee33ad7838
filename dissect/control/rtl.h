// What other files call of rtl.cpp.
#pragma once

#include "dissect/core/addresses.h"
#include "dissect/core/span.h"

void rtl_print(dissect_context* ctx, pdu_span pdu, const link_address_ref* source, const link_address_ref* destination);
