// What the RSVP message walk and its class decoders share.
#pragma once

#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

// How a class decoder ended; the walk prints the error texts and stops on
// every outcome after `hex_dump`.
enum class rsvp_outcome {
    decoded,
    hex_dump, // decoded, or C-type not decoded: dump the body and go on
    too_short,
    invalid,
    truncated,
    stopped, // the decoder printed its own error
};

// The body is captured whole: a decoder's reads fail only past its declared end.
using rsvp_class_decoder = rsvp_outcome (*)(dissect_context* ctx, const char* indent, uint8_t c_type, pdu_span body);

// The decoder for a class-num, or null when the class is not decoded.
rsvp_class_decoder rsvp_find_class_decoder(uint8_t class_num);

uint32_t rsvp_intserv_param_print(dissect_context* ctx, pdu_span& params);

// Clears the checksum of a common header; given a copy of the header, never
// the captured bytes.
void rsvp_zero_checksum(void* header);

extern const value_name rsvp_class_type_names[];
