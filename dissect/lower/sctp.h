// What other files call of sctp.cpp.
#pragma once

#include <span>

#include "dissect/core/ip_demux.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

// Payload protocol identifiers, from the list that also gives their names.
enum sctp_ppid_number : uint32_t {
#define SCTP_PPID(identifier, number, name) sctp_ppid_##identifier = (number),
#include "dissect/lower/sctp_ppids.def"
};

void sctp_print(dissect_context* ctx, pdu_span pdu, const ip_carrier& ip);

// A payload protocol whose DATA chunks a printer of another folder decodes
// (ForCES, M3UA), claimed by its payload protocol identifiers and, for a
// protocol that claims the whole packet, by its ports too.
struct sctp_payload_row {
    uint32_t first_ppid;
    uint32_t last_ppid;
    uint16_t first_port; // 0 when no port claims it
    uint16_t last_port;
    const value_name* port_names; // printed as "[name]" for a port that claims it
    // Once claimed, by a port or by a chunk's identifier, every later DATA
    // chunk of the packet goes to it whatever its own identifier.
    bool claims_packet;
    bool verbose_only; // decoded only with -vv; without, nothing is printed
    void (*print)(dissect_context* ctx, pdu_span user_data);
};
extern const std::span<const sctp_payload_row> sctp_payload_rows; // the table: dissect/rows/sctp_payloads.cpp
