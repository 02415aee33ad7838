// The SCTP payload protocols decoded outside lower/, walked by sctp.cpp.
#include "dissect/app/m3ua.h"
#include "dissect/control/forces.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/lower/sctp.h"

namespace
{

// ForCES's SCTP ports, one for each priority.
constexpr uint16_t forces_hp_port = 6704;
constexpr uint16_t forces_mp_port = 6705;
constexpr uint16_t forces_lp_port = 6706;

constexpr value_name forces_port_names[] = {
    {forces_hp_port, "ForCES HP"},
    {forces_mp_port, "ForCES MP"},
    {forces_lp_port, "ForCES LP"},
    {0, nullptr},
};

constexpr sctp_payload_row rows[] = {
    {.first_ppid = sctp_ppid_forces_hp,
     .last_ppid = sctp_ppid_forces_lp,
     .first_port = forces_hp_port,
     .last_port = forces_lp_port,
     .port_names = forces_port_names,
     .claims_packet = true,
     .verbose_only = false,
     .print = print_pdu<forces_print>},
    {.first_ppid = sctp_ppid_m3ua,
     .last_ppid = sctp_ppid_m3ua,
     .first_port = 0,
     .last_port = 0,
     .port_names = nullptr,
     .claims_packet = false,
     .verbose_only = true,
     .print = m3ua_print},
};

} // namespace

const std::span<const sctp_payload_row> sctp_payload_rows{rows};
