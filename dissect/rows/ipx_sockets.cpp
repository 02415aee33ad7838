// The IPX sockets decoded outside lower/, walked by ipx.cpp.
#include "dissect/lower/ipx.h"
#include "dissect/routing/eigrp.h"

namespace
{

constexpr ipx_socket_row rows[] = {
    {0x85be, [](dissect_context* ctx, pdu_span payload) { eigrp_print(ctx, payload); }},
};

} // namespace

const std::span<const ipx_socket_row> ipx_socket_rows{rows};
