// The -T types whose messages PGM carries, walked by pgm.cpp.
#include "dissect/app/zmtp.h"
#include "dissect/core/packet_types.h"
#include "dissect/core/span.h"
#include "dissect/lower/pgm.h"

namespace
{

constexpr pgm_payload_row rows[] = {
    {PT_PGM_ZMTP1, print_pdu<zmtp1_datagram_print>},
};

} // namespace

const std::span<const pgm_payload_row> pgm_payload_rows{rows};
