// What other files call of radius.cpp.
#pragma once

#include "dissect/core/dissect.h"

void radius_print(dissect_context* ctx, pdu_span message);
