// The packet types -T names, for the ports that carry them.
#pragma once

#include <cstdint>

// -T packet types.
enum packet_type_code : int32_t {
    PT_VAT = 1,
    PT_WB,
    PT_RPC,
    PT_RTP,
    PT_RTCP,
    PT_SNMP,
    PT_CNFP,
    PT_TFTP,
    PT_AODV,
    PT_CARP,
    PT_RADIUS,
    PT_ZMTP1,
    PT_VXLAN,
    PT_PGM,
    PT_PGM_ZMTP1,
    PT_LMP,
    PT_RESP,
    PT_PTP,
    PT_SOMEIP,
    PT_DOMAIN,
};
