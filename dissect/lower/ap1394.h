// What other files call of ap1394.cpp.
#pragma once

#include "dissect/core/dissect.h"

void ap1394_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
