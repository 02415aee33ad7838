// What other files call of zephyr.cpp.
#pragma once

#include "dissect/core/span.h"

void zephyr_print(dissect_context* ctx, pdu_span s);
