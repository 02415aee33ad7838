// The IGMP types decoded outside lower/, walked by igmp.cpp.
#include "dissect/control/dvmrp.h"
#include "dissect/control/pim.h"
#include "dissect/core/span.h"
#include "dissect/lower/igmp.h"

namespace
{

constexpr igmp_type_row rows[] = {
    {0x13, "dvmrp", 8, print_pdu<dvmrp_print>},
    {0x14, "pimv1", 0, print_pdu<pimv1_print>},
};

} // namespace

const std::span<const igmp_type_row> igmp_type_rows{rows};
