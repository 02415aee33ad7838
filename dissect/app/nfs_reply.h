// What other files call of nfs_reply.cpp.
#pragma once

#include "dissect/core/dissect.h"
#include "dissect/core/ip_demux.h"

void nfs_reply_print(dissect_context* ctx, const uint8_t* rpc_message, uint32_t length, const ip_carrier& ip);
void nfs_reply_with_addresses_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const ip_carrier& ip);
