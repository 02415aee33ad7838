// What other files call of ether.cpp.
#pragma once

#include "dissect/core/dissect.h"

using switch_tag_printer = void (*)(dissect_context* ctx, const uint8_t* tag);
using prefix_printer = void (*)(dissect_context* ctx, const void* argument);
// The frame printers take the frame as declared; what of it is captured is
// what lies before the snapshot end.
uint32_t ether_common_print(dissect_context* ctx, pdu_span frame, switch_tag_printer tag_printer, uint32_t tag_length,
                            prefix_printer prefix, const void* prefix_argument);
uint32_t ether_with_tag_print(dissect_context* ctx, pdu_span frame, switch_tag_printer tag_printer,
                              uint32_t tag_length);
uint32_t ether_print(dissect_context* ctx, pdu_span frame, prefix_printer prefix, const void* prefix_argument);
// A frame carried inside a packet, whose carrier may leave more captured
// than the frame declares.
uint32_t inner_ether_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
uint32_t ether_link_print(dissect_context* ctx, pdu_span frame);
uint32_t netanalyzer_link_print(dissect_context* ctx, pdu_span frame);
uint32_t netanalyzer_transparent_link_print(dissect_context* ctx, pdu_span frame);
int ethertype_print(dissect_context* ctx, uint16_t ethertype, pdu_span payload, const link_address_ref* source,
                    const link_address_ref* destination);
void print_ether_addresses(dissect_context* ctx, const uint8_t* source, const uint8_t* destination);
void print_ethertype_field(dissect_context* ctx, uint16_t type);
