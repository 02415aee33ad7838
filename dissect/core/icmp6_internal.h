// Printers shared between the ICMPv6 message printer and the printers of its
// message families (neighbour discovery, listener discovery, node
// information, router renumbering, RPL).
#pragma once

#include "dissect/core/span.h"

uint16_t icmp6_checksum(dissect_context* ctx, const uint8_t* ip_header, const uint8_t* message, uint32_t length);
const uint8_t* find_inner_transport_header(dissect_context* ctx, const uint8_t* quoted_ip6, uint32_t* protocol);
const char* router_pref_name(uint8_t byte);

// Neighbour-discovery options: 0 when printed, -1 when truncated or malformed
// (after the marker or the malformed text).
int nd_option_list_print(dissect_context* ctx, pdu_span list);
// The count bytes at p, captured.
void nd_link_address_print(dissect_context* ctx, const uint8_t* p, size_t count);
// "infinity" for all ones, else "%us" in the caller's buffer.
constexpr size_t lifetime_text_size = sizeof "4294967294s";
const char* lifetime_text(char (&buffer)[lifetime_text_size], uint32_t value);

void mld_v1_print(dissect_context* ctx, pdu_span message);
void mld_query_v2_print(dissect_context* ctx, pdu_span query);
void mld_report_v2_print(dissect_context* ctx, pdu_span report);

void node_info_print(dissect_context* ctx, pdu_span message);
// A name of captured bytes, as labels.
void node_info_name_print(dissect_context* ctx, pdu_span name);

void router_renumbering_print(dissect_context* ctx, pdu_span message);

void rpl_message_print(dissect_context* ctx, uint8_t code, pdu_span base);
void rpl_info_object_print(dissect_context* ctx, pdu_span object);
void rpl_dest_adv_print(dissect_context* ctx, pdu_span message);
void rpl_dest_adv_ack_print(dissect_context* ctx, pdu_span message);
void rpl_option_list_print(dissect_context* ctx, pdu_span options);
