// What the OSPF printers of both versions share: name tables, the LSA
// printers of version 2 and the TLV walks of TE, grace and router-information LSAs.
#pragma once

#include <string_view>

#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

// Both versions name their five packet types alike.
extern const value_name ospf_packet_type_names[];
extern const value_name ospf_option_names[];
// flag_names_string(ospf_option_names, "none", options), from a table.
std::string_view ospf_options_text(uint8_t options);
extern const value_name ospf_lsa_type_names[];
extern const value_name ospf_opaque_type_names[];

// A packet from its header on, as far as its body is printed.
struct ospf_packet {
    pdu_span bytes;
    uint8_t type; // as the header line read it, from the datagram
};

// The packet's bytes from `offset` on; none when it ends before.
inline pdu_span ospf_packet_from(const ospf_packet& packet, uint32_t offset)
{
    pdu_span rest = packet.bytes;
    if (!rest.skip(offset))
        return {rest.p, 0};
    return rest;
}

// The next entry of a list of `size`-byte entries, null at the end. OSPF
// lists go on while any byte is left; a last entry that the list's length
// cuts is invalid, and nothing after the list is read as its fields (unless
// the capture ends first, which unwinds).
inline const uint8_t* ospf_next_entry(dissect_context* ctx, pdu_span& list, uint32_t size)
{
    if (list.left == 0)
        return nullptr;
    const uint8_t* entry = list.p;
    if (list.skip(size))
        return entry;
    field_require(ctx, list.p, list.left);
    print_invalid_marker(ctx);
    list.left = 0;
    return nullptr;
}

// As ospf_next_entry, with the entry as a span of its own: its fields are
// asked of it one by one, as they print.
inline bool ospf_next_entry(dissect_context* ctx, pdu_span& list, uint32_t size, pdu_span* entry)
{
    const uint8_t* p = ospf_next_entry(ctx, list, size);
    if (p == nullptr)
        return false;
    *entry = {p, size};
    return true;
}

// 0 when done, 1 when a check of its own found the data cut short, 2 when
// it found them malformed and said so.
using ospf_body_printer = int (*)(dissect_context* ctx, const ospf_packet& packet);

// The body printer of the packet's type, from a table indexed by type.
int ospf_packet_body_print(dissect_context* ctx, const ospf_packet& packet, const ospf_body_printer (&printers)[6]);

// The LSA header at `lsa`, its 20 bytes within the packet's length: the LSA
// length, or -1 when it is below the header's size.
int ospf2_lsa_header_print(dissect_context* ctx, const uint8_t* lsa);
// An LSA cut from its Update at the header's length (the header captured);
// false when that length is bogus (said so). A body the capture cuts unwinds.
bool ospf2_lsa_print(dissect_context* ctx, pdu_span lsa);

// How a TLV walk over an LSA body ended.
enum class ospf_tlv_walk_result : int { done, malformed, not_captured };

// The TLV bodies of TE, grace and router-information LSAs.
ospf_tlv_walk_result ospf_te_tlvs_print(dissect_context* ctx, pdu_span body);
ospf_tlv_walk_result ospf_grace_tlvs_print(dissect_context* ctx, pdu_span body);
ospf_tlv_walk_result ospf_ri_tlvs_print(dissect_context* ctx, pdu_span body);
