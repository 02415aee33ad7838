// What other files call of nfs_reply.cpp.
#pragma once

#include "dissect/core/ip_demux.h"
#include "dissect/core/span.h"

void nfs_reply_print(dissect_context* ctx, pdu_span rpc_message, const ip_carrier& ip);
void nfs_reply_with_addresses_print(dissect_context* ctx, pdu_span rpc_message, const ip_carrier& ip);
