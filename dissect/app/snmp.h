// What other files call of snmp.cpp.
#pragma once

#include "dissect/core/span.h"

void snmp_print(dissect_context* ctx, pdu_span message);
