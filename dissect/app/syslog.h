// What other files call of syslog.cpp.
#pragma once

#include "dissect/core/span.h"

void syslog_print(dissect_context* ctx, pdu_span message);
