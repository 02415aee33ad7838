// The reserved ATM channels decoded outside lower/, walked by atm.cpp.
#include "dissect/app/snmp.h"
#include "dissect/core/span.h"
#include "dissect/lower/atm.h"

namespace
{

constexpr atm_channel_row rows[] = {
    {16, "ilmi: ", print_pdu<snmp_print>},
};

} // namespace

const std::span<const atm_channel_row> atm_channel_rows{rows};
