// What other files call of pflog.cpp.
#pragma once

#include "dissect/core/dissect.h"

void pflog_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
