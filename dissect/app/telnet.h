// What other files call of telnet.cpp.
#pragma once

#include "dissect/core/span.h"

void telnet_print(dissect_context* ctx, pdu_span payload);
