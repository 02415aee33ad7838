// What other files call of igrp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void igrp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
