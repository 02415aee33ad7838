// What other files call of calm_fast.cpp.
#pragma once

#include "dissect/core/addresses.h"
#include "dissect/core/span.h"

void calm_fast_print(dissect_context* ctx, pdu_span pdu, const link_address_ref* source);
