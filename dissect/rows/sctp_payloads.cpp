// The SCTP payload protocols decoded outside lower/, walked by sctp.cpp.
#include "dissect/app/m3ua.h"
#include "dissect/control/forces.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/lower/sctp.h"

namespace
{

constexpr value_name forces_port_names[] = {
    {6704, "ForCES HP"},
    {6705, "ForCES MP"},
    {6706, "ForCES LP"},
    {0, nullptr},
};

constexpr sctp_payload_row rows[] = {
    {.first_ppid = 21,
     .last_ppid = 23,
     .first_port = 6704,
     .last_port = 6706,
     .port_names = forces_port_names,
     .claims_packet = true,
     .verbose_only = false,
     .print = print_pdu<forces_print>},
    {.first_ppid = 3,
     .last_ppid = 3,
     .first_port = 0,
     .last_port = 0,
     .port_names = nullptr,
     .claims_packet = false,
     .verbose_only = true,
     .print = m3ua_print},
};

} // namespace

const std::span<const sctp_payload_row> sctp_payload_rows{rows};
