// The IGMP types decoded outside lower/, walked by igmp.cpp.
#include "dissect/control/dvmrp.h"
#include "dissect/control/pim.h"
#include "dissect/lower/igmp.h"

namespace
{

constexpr igmp_type_row rows[] = {
    {0x13, "dvmrp", 8, [](dissect_context* ctx, pdu_span m) { dvmrp_print(ctx, m); }},
    {0x14, "pimv1", 0, [](dissect_context* ctx, pdu_span m) { pimv1_print(ctx, m); }},
};

} // namespace

const std::span<const igmp_type_row> igmp_type_rows{rows};
