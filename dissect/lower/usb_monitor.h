// What other files call of usb_monitor.cpp.
#pragma once

#include "dissect/core/dissect.h"

void usb_linux_48_byte_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void usb_linux_64_byte_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
