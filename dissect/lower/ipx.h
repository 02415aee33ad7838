// What other files call of ipx.cpp.
#pragma once

#include <span>

#include "dissect/core/span.h"

void ipx_print(dissect_context* ctx, pdu_span pdu);

// An IPX socket whose packets a printer of another folder decodes (EIGRP); the
// printer gets the IPX payload.
struct ipx_socket_row {
    uint16_t socket;
    void (*print)(dissect_context* ctx, pdu_span payload);
};
extern const std::span<const ipx_socket_row> ipx_socket_rows; // the table: dissect/rows/ipx_sockets.cpp
