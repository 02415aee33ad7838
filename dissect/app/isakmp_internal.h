// What the ISAKMP header printer shares with the IKEv1 and IKEv2 payload
// printers: the payload dispatch, the chain walkers, hex and excerpt printing
// and the data-attribute printer.
#pragma once

#include <cstdint>

#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

// Every payload printer: the payload's declared bytes (wholly captured, and
// longer than its 4-byte generic header), the phase (1 for message id 0,
// else 2), the DOI and protocol id handed down the walk and the indentation
// depth. Answers the position after what it printed, or null when the walk
// must stop (after printing " [|name]").
using isakmp_payload_printer = const uint8_t* (*)(dissect_context* ctx, uint8_t type, pdu_span payload, uint32_t phase,
                                                  uint32_t doi, uint32_t protocol_id, uint32_t depth);

constexpr uint32_t isakmp_last_payload_type = 48;

// The payload type's name, or "#%u" of it.
const char* isakmp_payload_name(uint32_t type);
// The protocol id's name ("isakmp", "ipsec-esp", ...), or "#%u" of it.
const char* isakmp_protocol_name(uint32_t protocol_id);

// A chain of payloads whose first one has the given type, held to the
// container's bytes; the position after the payload whose next-payload type
// is 0, the container's end when a payload crosses it, or null.
const uint8_t* isakmp_payload_chain_print(dissect_context* ctx, uint8_t type, pdu_span container, uint32_t phase,
                                          uint32_t doi, uint32_t protocol_id, uint32_t depth);
const uint8_t* ikev2_payload_chain_print(dissect_context* ctx, uint8_t type, pdu_span container, uint32_t phase,
                                         uint32_t doi, uint32_t protocol_id, uint32_t depth);

// Prints "\n", four blanks per level below the message, and "(".
void isakmp_open_item(dissect_context* ctx, uint32_t depth);

// The count bytes `offset` bytes after base as "%02x" each, when all of them
// are captured (a negative count never is); false, printing nothing, otherwise.
bool isakmp_hex_print_checked(dissect_context* ctx, const uint8_t* base, int64_t offset, int64_t count);
// With -vvv and a count above 0: " " and the bytes as above; false when
// they are not all captured.
bool isakmp_verbose_hex_print(dissect_context* ctx, const uint8_t* base, int64_t offset, int64_t count);
// " data=(" the first 10 and the last 20 bytes of the data, ")"; false,
// printing nothing, when they are not all captured.
bool isakmp_data_excerpt_print(dissect_context* ctx, pdu_span data);

// One row of an attribute map, by attribute type: the type's name and the
// names of its values (null for unnamed ones).
struct isakmp_attribute_map_entry {
    const char* name = nullptr;
    uint32_t value_count = 0; // none: the values print in hex
    const char* const* value_names = nullptr;
};

struct isakmp_attribute_map {
    const isakmp_attribute_map_entry* rows;
    uint32_t row_count;
};

// The data attributes in the span while they are captured, named by the map
// when one is given. Answers where the walk stopped, or null on truncation.
// An attribute that does not fit in the span prints " (invalid)" and stops
// the walk at its end.
const uint8_t* isakmp_attributes_print(dissect_context* ctx, pdu_span attributes, const isakmp_attribute_map* map);

// The transform printers' loop: attributes from offset 8 of the transform
// (which holds its 8 fixed bytes) to its end; null after " [|t]" on
// truncation.
const uint8_t* isakmp_transform_attributes_print(dissect_context* ctx, pdu_span transform,
                                                 const isakmp_attribute_map* map);

// The payload's bytes after its generic header.
inline pdu_span isakmp_payload_body(pdu_span payload)
{
    (void)payload.skip(4); // every printer's payload is longer than its header
    return payload;
}

inline const uint8_t* isakmp_payload_end(pdu_span payload)
{
    return payload.p + payload.left;
}

// The Diffie-Hellman group names both versions share (1 to 18).
extern const value_name isakmp_dh_group_names[];

// The IKEv1 printers (types 1 to 13) and the IKEv2 ones (33 to 48).
const uint8_t* ikev1_sa_payload_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t, uint32_t);
const uint8_t* ikev1_proposal_payload_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t,
                                            uint32_t);
const uint8_t* ikev1_transform_payload_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t,
                                             uint32_t);
const uint8_t* ikev1_ke_payload_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t, uint32_t);
const uint8_t* ikev1_id_payload_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t, uint32_t);
const uint8_t* ikev1_cert_payload_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t, uint32_t);
const uint8_t* ikev1_hash_payload_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t, uint32_t);
const uint8_t* ikev1_nonce_payload_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t, uint32_t);
const uint8_t* ikev1_notify_payload_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t, uint32_t);
const uint8_t* ikev1_delete_payload_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t, uint32_t);

const uint8_t* ikev2_sa_payload_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t, uint32_t);
const uint8_t* ikev2_ke_payload_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t, uint32_t);
const uint8_t* ikev2_id_payload_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t, uint32_t);
const uint8_t* ikev2_generic_payload_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t, uint32_t);
const uint8_t* ikev2_auth_payload_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t, uint32_t);
const uint8_t* ikev2_nonce_payload_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t, uint32_t);
const uint8_t* ikev2_notify_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t, uint32_t);
const uint8_t* ikev2_vendor_payload_print(dissect_context*, uint8_t, pdu_span, uint32_t, uint32_t, uint32_t, uint32_t);
// Always null: nothing after the encrypted payload can be decoded.
const uint8_t* ikev2_encrypted_payload_print(dissect_context* ctx, uint8_t type, pdu_span payload);
