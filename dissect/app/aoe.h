// What other files call of aoe.cpp.
#pragma once

#include "dissect/core/dissect.h"

void aoe_print(dissect_context* ctx, pdu_span pdu);
