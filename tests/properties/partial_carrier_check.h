// p5's comparison of one partial carrier with its twin, and the chain of
// reasons a difference is no fault, for dissect_properties and the fuzz
// target alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "dissect/core/span.h"
#include "tests/properties/frame_variants.h"

namespace properties
{

// What dissecting a frame's first `captured` bytes, as a record as long as
// the frame, printed, and how many payloads read to their end asked there
// where a partial carrier ends them (the context's held_payloads).
struct carrier_dissection {
    std::string text;
    uint32_t held_payloads = 0;
};
using dissect_frame = std::function<carrier_dissection(const bytes& frame, size_t captured)>;
// What `print` prints handed a message of `length` bytes of which the
// capture holds `captured`, the printing options those of the dissections.
using print_message = std::function<std::string(void (*print)(dissect_context* ctx, pdu_span message),
                                                const bytes& captured, size_t length)>;

// Runs `print` on a message of `length` bytes of which `captured` are at
// hand, in no partial carrier and with nothing else declared, its text going
// to the context's sink. The bytes are copied to a buffer of their own size,
// so that a read past them is seen by AddressSanitizer.
void print_message_alone(dissect_context* ctx, void (*print)(dissect_context* ctx, pdu_span message),
                         const bytes& captured, size_t length);

struct carrier_verdict {
    bool passed = true;
    // Why a difference is no fault; nullptr where there was none.
    const char* excuse = nullptr;
    // The texts compared, the carrier's own text left out: the variant's and
    // its twin's.
    std::string now;
    std::string twin;
    // The twin was the record whole with its lengths ending at the cut, not
    // the record cut by the capture.
    bool lengths_lowered = false;
    // The twin was the TCP segment's message handed whole to the printer TCP
    // hands it to, and the variant printed a marker more.
    bool message_whole = false;
};

// Variant `v` of `frame` (a partial carrier of it) against its twin. Where
// a payload in the carrier asked where the carrier ends it, the twin is the
// record whole with its lengths ending at the same byte
// (lengths_ending_at_cut), markers and all: such a printer ends its payload
// there and prints what it prints at a payload's end; what only a whole
// message can judge (a checksum's verdict, an ICMP error's extension) is set
// aside. Where that carrier is a TCP segment, whose twin is a segment too,
// it prints no marker more than the message to the same byte prints handed
// whole (print_alone, no partial carrier) to the printer TCP hands it to,
// unless that judges the message's length. Elsewhere the twin is
// the record cut by the capture at the same byte, but for the carrier's own
// text. An SCTP walk takes only whole chunks: the twin of a DATA chunk's
// piece is the printer SCTP hands the message to, handed it captured to the
// same byte (with -v `verbose`) at the nesting depth SCTP hands it on at,
// against what follows the chunk's fields.
// `whole` is the text of the record whole.
carrier_verdict check_partial_carrier(const bytes& frame, const ip_layout& ip, const variant& v,
                                      const std::string& whole, const dissect_frame& dissect,
                                      const print_message& print_alone, int verbose);

} // namespace properties
