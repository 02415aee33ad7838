// What other files call of ether.cpp.
#pragma once

#include "dissect/core/dissect.h"

using switch_tag_printer = void (*)(dissect_context* ctx, const uint8_t* tag);
using prefix_printer = void (*)(dissect_context* ctx, const void* argument);
uint32_t ether_common_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t caplen,
                            switch_tag_printer tag_printer, uint32_t tag_length, prefix_printer prefix,
                            const void* prefix_argument);
uint32_t ether_with_tag_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t caplen,
                              switch_tag_printer tag_printer, uint32_t tag_length);
uint32_t ether_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t caplen, prefix_printer prefix,
                     const void* prefix_argument);
// A frame carried inside a packet: its captured length is what lies between
// it and the snapshot end, 0 when it starts outside the captured bytes.
inline uint32_t inner_ether_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    return ether_print(ctx, p, length, bytes_available_after(ctx, p), nullptr, nullptr);
}
void ether_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void netanalyzer_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
void netanalyzer_transparent_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes);
int ethertype_print(dissect_context* ctx, uint16_t ethertype, const uint8_t* p, uint32_t length, uint32_t caplen,
                    const link_address_ref* source, const link_address_ref* destination);
void print_ether_addresses(dissect_context* ctx, const uint8_t* source, const uint8_t* destination);
void print_ethertype_field(dissect_context* ctx, uint16_t type);
