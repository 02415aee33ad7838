// What other files call of ip.cpp.
#pragma once

#include "dissect/core/span.h"

void ip_print(dissect_context* ctx, pdu_span datagram);
void ipn_print(dissect_context* ctx, pdu_span datagram);
// ip_print or ip6_print by the version in the first byte (an empty datagram
// is malformed); false, with nothing printed, for any other version.
bool ip_by_version_print(dissect_context* ctx, pdu_span datagram);
uint16_t ip_pseudo_checksum(dissect_context* ctx, const uint8_t* ip_header, const uint8_t* p, uint32_t length,
                            uint32_t covered_length, uint32_t protocol);
// Destinations the pseudo-headers carry when source routes are present;
// the IPv4 one as stored (network order).
uint32_t ip_final_destination(dissect_context* ctx, const uint8_t* ip_header);
