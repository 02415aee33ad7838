// What other files call of llc.cpp, and the rows its demultiplexers walk.
#pragma once

#include <span>

#include "capture/registries/llc_saps.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

// SNAP PIDs, from the list that also gives their names.
enum cisco_pid_number : uint16_t {
#define CISCO_PID(identifier, number, name) cisco_pid_##identifier = (number),
#define BRIDGED_PID(identifier, number, name)
#include "dissect/core/snap_pids.def"
};
enum bridged_pid_number : uint16_t {
#define CISCO_PID(identifier, number, name)
#define BRIDGED_PID(identifier, number, name) bridged_pid_##identifier = (number),
#include "dissect/core/snap_pids.def"
};

int32_t llc_print(dissect_context* ctx, pdu_span frame, const link_address_ref* source,
                  const link_address_ref* destination);
// llc_print for link printers: what it does not decode goes to the default
// printer (unless suppressed); the answer is the LLC/SNAP header size.
uint32_t llc_print_or_dump(dissect_context* ctx, pdu_span frame, const link_address_ref* source,
                           const link_address_ref* destination);
// False when nothing took the payload: the caller says what it was.
bool snap_print(dissect_context* ctx, pdu_span frame, const link_address_ref* source,
                const link_address_ref* destination, uint32_t bridge_pad);
const value_name* snap_pid_table_for_oui(uint32_t oui);

// What a SAP's or a Cisco PID's dissector is given.
using llc_payload_printer = void (*)(dissect_context* ctx, pdu_span payload);

// A protocol that an unnumbered information frame carries, by its SAP; SNAP
// is not a row, its header adds to the LLC header's length.
struct sap_row {
    uint8_t sap;
    llc_payload_printer print;
};
extern const std::span<const sap_row> sap_rows; // the table: dissect/rows/llc.cpp

// A protocol behind a SNAP header with Cisco's OUI, by its PID.
struct cisco_pid_row {
    uint16_t pid;
    llc_payload_printer print;
};
extern const std::span<const cisco_pid_row> cisco_pid_rows; // the table: dissect/rows/llc.cpp

// A frame bridged behind a SNAP header with the 802.1 OUI, by its PID: the
// printer gets the frame after its pad.
struct bridged_row {
    uint16_t pid;
    bool padded;       // BPDUs have no pad in front
    uint8_t extra_pad; // FDDI frames carry one byte more
    void (*print)(dissect_context* ctx, pdu_span frame);
};
extern const std::span<const bridged_row> bridged_rows; // the table: dissect/rows/llc.cpp

// The IPX packet of a raw 802.3 Novell frame, which has no LLC header: its
// checksum field of all ones stands where the SAPs would. In
// dissect/rows/llc.cpp.
extern const llc_payload_printer novell_raw_print;
