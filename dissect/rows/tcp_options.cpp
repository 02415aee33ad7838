// The TCP options decoded outside the core, walked by tcp_options.cpp.
#include "dissect/core/tcp_options.h"
#include "dissect/lower/mptcp.h"

namespace
{

constexpr tcp_option_row rows[] = {
    {30, mptcp_print},
};

} // namespace

const std::span<const tcp_option_row> tcp_option_rows{rows};
