// What other files call of nfs.cpp.
#pragma once

#include "dissect/core/ip_demux.h"
#include "dissect/core/span.h"

void nfs_request_print(dissect_context* ctx, pdu_span rpc_message, const ip_carrier& ip);
