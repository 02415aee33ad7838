// Helpers shared by the link printers of capture pseudo-headers.
#pragma once

#include <cstdint>

#include "dissect/core/span.h"

// Prints an IPv4 or IPv6 payload named by a BSD address family; false when
// the family is neither, so the caller handles the rest.
bool bsd_family_ip_print(dissect_context* ctx, uint32_t family, pdu_span datagram);

// The capture library's name of a link type, or "UNKNOWN".
const char* inner_link_type_name(uint32_t link_type);

// Hands what follows a pseudo-header of header_length bytes (all captured)
// to the printer of its own link type, and answers that printer's
// link-header length. Without such a printer, the pseudo-header text (unless
// -e showed it) and a dump stand in, and the answer is 0.
uint32_t inner_link_print(dissect_context* ctx, pdu_span frame, uint32_t header_length, uint32_t link_type,
                          void (*header_print)(dissect_context* ctx, const uint8_t* header, uint32_t length));
