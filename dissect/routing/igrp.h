// What other files call of igrp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void igrp_print(dissect_context* ctx, pdu_span pdu);
