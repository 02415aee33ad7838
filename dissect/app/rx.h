// What other files call of rx.cpp.
#pragma once

#include "dissect/core/ip_demux.h"
#include "dissect/core/span.h"

void rx_print(dissect_context* ctx, pdu_span packet, uint32_t source_port, uint32_t destination_port,
              const ip_carrier& ip);
