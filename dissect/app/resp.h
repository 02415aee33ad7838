// What other files call of resp.cpp.
#pragma once

#include "dissect/core/span.h"

void resp_print(dissect_context* ctx, pdu_span s);
