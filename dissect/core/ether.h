// What other files call of ether.cpp, and the ethertype rows it walks.
#pragma once

#include <span>

#include "capture/registries/ethertypes.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"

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
uint32_t inner_ether_print(dissect_context* ctx, pdu_span frame);
uint32_t ether_link_print(dissect_context* ctx, pdu_span frame);
uint32_t netanalyzer_link_print(dissect_context* ctx, pdu_span frame);
uint32_t netanalyzer_transparent_link_print(dissect_context* ctx, pdu_span frame);
// False when no row takes the ethertype: nothing was printed.
bool ethertype_print(dissect_context* ctx, uint16_t ethertype, pdu_span payload, const link_address_ref* source,
                     const link_address_ref* destination);
void print_ether_addresses(dissect_context* ctx, const uint8_t* source, const uint8_t* destination);
void print_ethertype_field(dissect_context* ctx, uint16_t type);

// What an ethertype's dissector is given: the payload and the link addresses.
struct ether_payload {
    pdu_span payload;
    const link_address_ref* source;
    const link_address_ref* destination;
};

struct ethertype_row {
    uint16_t type;
    void (*print)(dissect_context* ctx, const ether_payload& e);
};
extern const std::span<const ethertype_row> ethertype_rows; // the table: dissect/rows/ethertypes.cpp

// A row's printer for an entry point that takes the payload's span (what it
// answers, if anything, is dropped).
template <auto print> void ether_payload_print(dissect_context* ctx, const ether_payload& e)
{
    print_pdu<print>(ctx, e.payload);
}

// What a MACsec tag leaves of its frame.
enum macsec_verdict : int32_t {
    macsec_ended,  // the marker is printed: nothing more of the frame
    macsec_opaque, // the payload after the tag stays undecoded
    macsec_inner,  // the payload goes on to its ethertype
};
// The check value that ends the captured frame of macsec_inner.
constexpr uint32_t macsec_icv_length = 16;
// The headers the frame walk steps over itself before the next ethertype,
// whose printers live above the core: dissect/rows/ethertypes.cpp.
struct ether_inner_header_printers {
    // The tag at frame->p; unless it ends the frame, frame moves past it and
    // for macsec_inner holds what the payload declares.
    macsec_verdict (*macsec)(dissect_context* ctx, pdu_span* frame, const link_address_ref* source,
                             const link_address_ref* destination);
    // An Arista header: its size when another ethertype follows it, else 0
    // or less.
    int (*arista)(dissect_context* ctx, pdu_span pdu);
};
extern const ether_inner_header_printers ether_inner_headers;
