// What other files call of decnet.cpp.
#pragma once

#include "dissect/core/span.h"

void decnet_print(dissect_context* ctx, pdu_span frame);
