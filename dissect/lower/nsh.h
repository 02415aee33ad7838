// What other files call of nsh.cpp.
#pragma once

#include "dissect/core/span.h"

void nsh_print(dissect_context* ctx, pdu_span pdu);
// The IPv4, IPv6 or Ethernet payload by the next-protocol number that NSH and
// VXLAN-GPE share; for any other number the error text, and false.
bool nsh_next_protocol_print(dissect_context* ctx, uint32_t next_protocol, pdu_span pdu);
