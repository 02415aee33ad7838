// What other files call of igrp.cpp.
#pragma once

#include "dissect/core/span.h"

void igrp_print(dissect_context* ctx, pdu_span pdu);
