// What other files call of sctp.cpp.
#pragma once

#include "dissect/core/dissect.h"

void sctp_print(dissect_context* ctx, const uint8_t* p, const uint8_t* ip_header, uint32_t length);
