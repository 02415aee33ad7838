// Printers of the IPv6 extension headers that the IPv6 walk meets. Each
// returns the size of its header, or -1 to end the walk.
#pragma once

#include "dissect/core/dissect.h"

// A valid Jumbo Payload option sets *jumbo_seen and stores its length.
int hbhopt_print(dissect_context* ctx, const uint8_t* header, bool* jumbo_seen, uint32_t* payload_length);
int dstopt_print(dissect_context* ctx, const uint8_t* header);
int rt6_print(dissect_context* ctx, const uint8_t* header, const uint8_t* ip6_header);
int frag6_print(dissect_context* ctx, const uint8_t* header, const uint8_t* ip6_header);

// False when an option is malformed (its text printed). Both references are
// null for destination options.
bool print_ip6_options(dissect_context* ctx, const uint8_t* options, uint32_t length, bool* jumbo_seen,
                       uint32_t* payload_length);
bool print_ip6_homeaddr_suboptions(dissect_context* ctx, const uint8_t* suboptions, uint32_t length);
