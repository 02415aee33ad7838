// The organisation-specific LLDP TLVs, chosen by OUI: the subtype tables and
// the DCBX printer. A TLV value (its OUI first) is captured whole before it is
// decoded; an answer of 1 asks the walker to hex-dump the value at -v 1.
#pragma once

#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

// A network address (family byte, then the address) as text in the caller's
// buffer, cut to fit, or null when the family's address does not fit in
// `value`.
constexpr size_t lldp_address_text_size = 128;
const char* lldp_network_addr_string(dissect_context* ctx, pdu_span value, char (&buffer)[lldp_address_text_size]);
// False when one of the Management Address TLV's lengths does not fit.
bool lldp_mgmt_addr_print(dissect_context* ctx, pdu_span value);

// A subtype's printer, given the value after its subtype byte, which holds at
// least minimum_length bytes.
struct lldp_subtype_printer {
    uint8_t subtype;
    uint32_t minimum_length;
    void (*print)(dissect_context* ctx, pdu_span body);
};

// Takes the OUI and the subtype off an organisation TLV's value and prints
// the subtype line; false, printing nothing, when the value is shorter.
bool lldp_subtype_print(dissect_context* ctx, pdu_span* value, const value_name* names, uint8_t* subtype);

// Runs the row of the subtype: true (dump) when there is none; a body shorter
// than its row's minimum prints nothing more.
bool lldp_subtype_dispatch(dissect_context* ctx, const lldp_subtype_printer* rows, size_t count, uint8_t subtype,
                           pdu_span body);

// An organisation's subtypes: their names, their rows, and the least value
// length (OUI and subtype included) below which nothing is printed.
struct lldp_subtype_table {
    const value_name* names;
    const lldp_subtype_printer* rows;
    size_t count;
    uint32_t minimum_length;
};

// The three ETS tables, each given its first byte.
void lldp_ets_priority_table_print(dissect_context* ctx, const uint8_t* p);
void lldp_ets_bandwidth_table_print(dissect_context* ctx, const uint8_t* p);
void lldp_ets_tsa_table_print(dissect_context* ctx, const uint8_t* p);

// Link aggregation status bits, alike in the IEEE 802.1 and 802.3 TLVs.
extern const value_name lldp_aggregation_flag_names[];

extern const lldp_subtype_table lldp_ieee8021_subtypes;
int lldp_dcbx_print(dissect_context* ctx, pdu_span value);
// Link aggregation: an 802.1 subtype that 802.3 carried before it.
void lldp_aggregation_print(dissect_context* ctx, pdu_span body);
extern const lldp_subtype_table lldp_ieee8023_subtypes;
extern const lldp_subtype_table lldp_med_subtypes;
// The 34-bit LLDP-MED coordinate at p: two low bits of the first byte, then
// a 32-bit word.
uint64_t lldp_med_latlon_load(const uint8_t* p);
extern const lldp_subtype_table lldp_iana_subtypes;
