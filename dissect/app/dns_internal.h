// DNS pieces shared between the message printer, the record printer and the
// other resolver protocols that name record types and classes.
#pragma once

#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

extern const value_name dns_type_names[];
extern const value_name dns_class_names[];

// The position after the encoded name at p, or null; prints nothing and
// never unwinds. `cut`, where given, is set when the capture ended the name.
const uint8_t* dns_name_skip(dissect_context* ctx, const uint8_t* p, bool* cut = nullptr);

// The message's declared bytes from q on, q being a position inside the
// packet at or after the message's start; none when q lies past them.
inline pdu_span message_from(pdu_span message, const uint8_t* q)
{
    const auto offset = static_cast<uint64_t>(q - message.p);
    if (offset > message.left)
        return {q, 0};
    return {q, message.left - static_cast<uint32_t>(offset)};
}

// One resource record of `message`. Returns the position after its data, the
// capture end when its owner name holds a label of no known type, or null
// after the marker or " (invalid)" when it is cut, crosses the message's end
// or a name fails.
const uint8_t* dns_rr_print(dissect_context* ctx, const uint8_t* p, pdu_span message, bool is_mdns);
