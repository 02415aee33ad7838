// What other files call of msdp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void msdp_print(dissect_context* ctx, pdu_span pdu);
