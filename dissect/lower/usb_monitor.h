// What other files call of usb_monitor.cpp.
#pragma once

#include "dissect/core/span.h"

uint32_t usb_linux_48_byte_link_print(dissect_context* ctx, pdu_span frame);
uint32_t usb_linux_64_byte_link_print(dissect_context* ctx, pdu_span frame);
