// What other files call of wb.cpp.
#pragma once

#include "dissect/core/span.h"

void wb_print(dissect_context* ctx, pdu_span body);
