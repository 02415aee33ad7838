// What other files call of icmp.cpp.
#pragma once

#include "dissect/core/ip_demux.h"
#include "dissect/core/span.h"

void icmp_print(dissect_context* ctx, pdu_span message, const ip_carrier& ip);
// "hh:mm:ss.mmm" of milliseconds, the hours not reduced, in the caller's buffer.
constexpr size_t icmp_timestamp_text_size = sizeof "1193:02:47.295";
const char* icmp_timestamp_string(char (&buffer)[icmp_timestamp_text_size], uint32_t milliseconds);
