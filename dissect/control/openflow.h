// What other files call of openflow.cpp.
#pragma once

#include "dissect/core/span.h"

void openflow_print(dissect_context* ctx, pdu_span pdu);
