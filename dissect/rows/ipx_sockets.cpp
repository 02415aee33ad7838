// The IPX sockets decoded outside lower/, walked by ipx.cpp.
#include "dissect/core/span.h"
#include "dissect/lower/ipx.h"
#include "dissect/routing/eigrp.h"

namespace
{

constexpr ipx_socket_row rows[] = {
    {0x85be, print_pdu<eigrp_print>},
};

} // namespace

const std::span<const ipx_socket_row> ipx_socket_rows{rows};
