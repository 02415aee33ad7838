// The IPv6 headers the extension walk hands to another layer's printer.
#include "dissect/core/ip6.h"
#include "dissect/core/ip_demux.h"
#include "dissect/lower/mobility.h"

namespace
{

constexpr ip6_header_row rows[] = {
    {ip_protocol_mobility_draft, mobility_print},
    {ip_protocol_mobility, mobility_print},
};

} // namespace

const std::span<const ip6_header_row> ip6_header_rows{rows};
