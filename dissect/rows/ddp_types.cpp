// The AppleTalk DDP types decoded outside lower/, walked by atalk.cpp.
#include "dissect/core/span.h"
#include "dissect/lower/atalk.h"
#include "dissect/routing/eigrp.h"

namespace
{

constexpr ddp_type_row rows[] = {
    {88, print_pdu<eigrp_print>},
};

} // namespace

const std::span<const ddp_type_row> ddp_type_rows{rows};
