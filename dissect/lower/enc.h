// What other files call of enc.cpp.
#pragma once

#include "dissect/core/dissect.h"

void enc_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
