// Shared by the OSI network-layer printers: CLNP, ES-IS and the IS-IS files.
#pragma once

#include <string_view>

#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

// Every captured byte from the PDU's start, in upper-case hex without blanks.
void osi_captured_bytes_print(dissect_context* ctx, const uint8_t* pdu);
// NLPIDs by name and value, separated by ", ".
void osi_nlpid_list_print(dissect_context* ctx, pdu_span nlpids);

// ---------------------------------------------------------------------------
// IS-IS

// System (6), node (7) or LSP (8) identifier, in the caller's buffer.
constexpr size_t isis_id_text_size = sizeof "0000.0000.0000.00-00";
const char* isis_id_string(dissect_context* ctx, const uint8_t* p, uint32_t length, char (&buffer)[isis_id_text_size]);
// The same text appended (at most isis_id_text_size - 1 bytes).
text_builder isis_id_append(dissect_context* ctx, text_builder t, const uint8_t* p, uint32_t length);

// How a TLV decoder ends: go on with the next TLV, end the PDU with the
// truncation marker, reject the PDU (the caller dumps it), or end it with
// nothing more printed (also when the decoder printed the marker itself).
enum class isis_tlv_result { done, truncated, rejected, ended };

// The PDU a TLV belongs to: its start, its length as the fixed header trimmed
// it, and the PDU-type header.
struct isis_pdu_scope {
    pdu_span pdu;
    const uint8_t* type_header;
};

using isis_tlv_printer = isis_tlv_result (*)(dissect_context* ctx, uint8_t code, pdu_span value,
                                             const isis_pdu_scope& pdu);

struct isis_tlv_row {
    uint8_t code;
    isis_tlv_printer print;
};

extern const value_name isis_tlv_names[];
// The decoder of a TLV code, or none.
isis_tlv_printer isis_tlv_decoder(uint8_t code);
std::string_view isis_tlv_name(uint8_t code); // "unknown" for a code without a name

constexpr const char* isis_indent = "\n\t      ";
constexpr const char* isis_sub_indent = "\n\t        ";

void isis_metrics_print(dissect_context* ctx, const uint8_t* metrics);
// False when an entry is short or cut, which ends the PDU.
bool isis_ipv4_reach_print(dissect_context* ctx, pdu_span entries, const char* indent);
void isis_auth_clear_fields(void* type_header);

// Extended reachability: TLVs 22, 24, 135, 222, 235, 236 and 237.
isis_tlv_result isis_ext_reach_print(dissect_context* ctx, uint8_t code, pdu_span value, const isis_pdu_scope& pdu);
// Reads the multi-topology identifier from the span; false when it is too short.
bool isis_topology_id_print(dissect_context* ctx, pdu_span& s, const char* indent);
// The entry printers answer the bytes the entry used (which may be more than
// the TLV holds), 0 when the capture ends inside it, or this when it printed
// why it is malformed.
constexpr uint32_t isis_entry_malformed = UINT32_MAX;
uint32_t isis_ext_is_entry_print(dissect_context* ctx, pdu_span entry, int tlv_code);
uint32_t isis_ext_ip_entry_print(dissect_context* ctx, pdu_span entry, uint16_t family);
// False when the capture cuts the value (the TLV walk marks it) or a dump failed.
bool isis_prefix_subtlv_print(dissect_context* ctx, uint8_t type, pdu_span value, const char* indent);

// Capability sub-TLVs.
void isis_router_cap_subtlvs_print(dissect_context* ctx, pdu_span subtlvs);
// The SPB sub-TLV walks: false at a value the capture cuts (nothing printed
// for it).
bool isis_mt_cap_subtlvs_print(dissect_context* ctx, pdu_span subtlvs);
bool isis_port_cap_subtlvs_print(dissect_context* ctx, pdu_span subtlvs);
