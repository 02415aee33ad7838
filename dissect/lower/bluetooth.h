// What other files call of bluetooth.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t bluetooth_link_print(dissect_context* ctx, pdu_span frame);
