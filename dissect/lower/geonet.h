// What other files call of geonet.cpp.
#pragma once

#include "dissect/core/addresses.h"
#include "dissect/core/span.h"

void geonet_print(dissect_context* ctx, pdu_span pdu, const link_address_ref* source);
