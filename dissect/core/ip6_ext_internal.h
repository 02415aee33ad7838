// Printers of the IPv6 extension headers that the IPv6 walk meets. Each
// takes the rest of the datagram from its header on (to the walk's bound)
// and returns the size of its header, or -1 to end the walk.
#pragma once

#include "dissect/core/span.h"

// A valid Jumbo Payload option sets *jumbo_seen and stores its length.
int hbhopt_print(dissect_context* ctx, pdu_span header, bool* jumbo_seen, uint32_t* payload_length);
int dstopt_print(dissect_context* ctx, pdu_span header);
int rt6_print(dissect_context* ctx, pdu_span header);
// payload_after: what the fixed header's payload length leaves after this
// header, negative when it ends before.
int frag6_print(dissect_context* ctx, pdu_span header, int64_t payload_after);
