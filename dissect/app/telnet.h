// What other files call of telnet.cpp.
#pragma once

#include "dissect/core/dissect.h"

void telnet_print(dissect_context* ctx, pdu_span segment);
