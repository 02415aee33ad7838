// What the ForCES message printer and the path-data printer share.
#pragma once

#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

extern const value_name forces_tlv_names[];
extern const value_name forces_tlv_error_names[];

constexpr uint32_t forces_tlv_header_length = 4;
constexpr uint32_t forces_ilv_header_length = 8;

// TLVs and ILVs are padded to 4 bytes; the padding is not in their length.
inline uint64_t forces_padded(uint64_t length)
{
    return (length + 3) & ~uint64_t{3};
}

int forces_tlv_check(uint32_t tlv_length, uint32_t left);
// The TLV at the front of `list` when its length passes forces_tlv_check
// (whose answer this is): `tlv` gets it whole, header and padding included,
// and the list moves past it. An error moves nothing.
int forces_tlv_take(dissect_context* ctx, pdu_span& list, uint16_t* type, uint16_t* length, pdu_span* tlv);
// The value of a TLV that forces_tlv_take gave, without its padding.
pdu_span forces_tlv_value(pdu_span tlv, uint16_t length);
// As forces_tlv_take for the ILVs: an id and a 32-bit length of 8 bytes.
int forces_ilv_take(dissect_context* ctx, pdu_span& list, uint32_t* length, pdu_span* ilv);
bool forces_top_tlv_type_valid(uint32_t type);
// What a TLV list left over at its end: the type there and the excess.
void forces_messy_tail_print(dissect_context* ctx, const char* what, const pdu_span& rest);
// n blanks, at most 255.
const char* forces_indent_string(uint32_t n);
constexpr size_t forces_indent_size = 256;
// A newline and n - 1 blanks (nothing for 0), at most 255 bytes, in the
// caller's buffer.
const char* forces_line_indent_string(char (&buffer)[forces_indent_size], uint32_t n);

// Operation bodies: 0 on success, -1 on failure.
int forces_pathdata_list_print(dissect_context* ctx, pdu_span list, uint32_t encodings, uint32_t indent);
int forces_rcommit_print(dissect_context* ctx, pdu_span data, uint32_t encodings, uint32_t indent);
