// What other files call of bfd.cpp.
#pragma once

#include "dissect/core/span.h"

void bfd_print(dissect_context* ctx, pdu_span pdu, uint32_t destination_port);
