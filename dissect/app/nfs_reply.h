// What other files call of nfs_reply.cpp.
#pragma once

#include "dissect/core/dissect.h"

void nfs_reply_print(dissect_context* ctx, const uint8_t* rpc_message, uint32_t length, const uint8_t* ip_header);
void nfs_reply_with_addresses_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const uint8_t* ip_header);
