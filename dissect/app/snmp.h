// What other files call of snmp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void snmp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
