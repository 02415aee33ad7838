// What other files call of ip_demux.cpp.
#pragma once

#include "dissect/core/dissect.h"

void ip_next_proto_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t ip_version, int fragmented,
                         uint32_t ttl, uint8_t protocol, const uint8_t* ip_header);
