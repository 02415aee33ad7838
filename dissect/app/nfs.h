// What other files call of nfs.cpp.
#pragma once

#include "dissect/core/dissect.h"
#include "dissect/core/ip_demux.h"

void nfs_request_print(dissect_context* ctx, const uint8_t* rpc_message, uint32_t length, const ip_carrier& ip);
