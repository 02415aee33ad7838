// What other files call of arp.cpp.
#pragma once

#include "dissect/core/span.h"

void arp_print(dissect_context* ctx, pdu_span frame);
