// What other files call of someip.cpp.
#pragma once

#include "dissect/core/span.h"

void someip_print(dissect_context* ctx, pdu_span header);
