// What other files call of radius.cpp.
#pragma once

#include "dissect/core/span.h"

void radius_print(dissect_context* ctx, pdu_span message);
