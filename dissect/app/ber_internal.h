// The BER reader of the SNMP printer: one element at a time, every length
// checked against the bytes the caller has left and against the capture.
#pragma once

#include "dissect/core/span.h"

enum ber_kind : uint8_t {
    BE_NULL = 1,
    BE_OCTETS = 2,
    BE_OID = 3,
    BE_INTEGER = 4,
    BE_UNSIGNED = 5,
    BE_STRING = 6,
    BE_SEQUENCE = 7,
    BE_IPADDRESS = 8,
    BE_PDU = 9,
    BE_UNSIGNED64 = 10,
    BE_NO_SUCH_OBJECT = 128,
    BE_NO_SUCH_INSTANCE = 129,
    BE_END_OF_MIB_VIEW = 130,
    BE_ANY = 255,
};

enum ber_class : uint8_t { BER_UNIVERSAL = 0, BER_APPLICATION = 1, BER_CONTEXT = 2, BER_PRIVATE = 3 };

struct ber_element {
    uint32_t length;        // of the content
    const uint8_t* content; // null for null and the exceptions
    int32_t integer;        // BE_INTEGER
    uint32_t unsigned32;    // BE_UNSIGNED
    uint64_t unsigned64;    // BE_UNSIGNED64
    uint16_t tag;
    uint8_t form; // 0 primitive, 1 constructed
    uint8_t element_class;
    ber_kind kind;
};

// The element's content as a span of its own.
inline pdu_span ber_content(const ber_element& elem)
{
    return {elem.content, elem.length};
}

// The size of the element ber_read_plain reads at the start of s, which it
// writes to elem; 0 for any other. Apart so that the caller's span stays in
// registers on this hot path.
[[nodiscard]] uint32_t ber_plain_element_size(const dissect_context* ctx, pdu_span s, ber_element* elem);
// The element at the start of r, whose bytes are what is left of the
// enclosing object: true with r moved past it, false after printing what was
// wrong.
[[nodiscard]] bool ber_parse(dissect_context* ctx, pdu_span* r, ber_element* elem);
// The usual element, read without a word printed: whole within both ends,
// with a one-byte tag and a length of at most four bytes, and of a kind that
// needs no note. True with r moved past it; false, r unmoved, for any other
// element, which is ber_parse's.
[[nodiscard]] inline bool ber_read_plain(const dissect_context* ctx, pdu_span* r, ber_element* elem)
{
    const uint32_t size = ber_plain_element_size(ctx, *r, elem);
    if (size == 0)
        return false;
    (void)r->skip(size); // the size was found within the span
    return true;
}

// Text composed in the printer's own buffer and printed in one piece, such as
// a variable binding's name and value; the caller flushes it before anything
// else can print (a message, ber_parse).
using ber_text = composed_text<256>;
template <size_t N> inline void ber_text_literal(ber_text* text, const char (&literal)[N])
{
    static_assert(N - 1 <= sizeof text->buffer);
    text->make_room(N - 1);
    text->t.literal(literal);
}

// A parsed element, as ber_print prints it, appended to the text; the text
// goes out before the truncation marker when there is one (and -1).
int ber_append(dissect_context* ctx, ber_text* text, const ber_element* elem);

// 0, or -1 after the truncation marker.
int ber_print(dissect_context* ctx, const ber_element* elem);
int ber_print_octets(dissect_context* ctx, const ber_element* elem);
int ber_print_string(dissect_context* ctx, const ber_element* elem);
