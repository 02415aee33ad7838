// What other files call of macsec.cpp.
#pragma once

#include "dissect/core/dissect.h"

// What a MACsec tag leaves of its frame.
enum macsec_verdict : int32_t {
    macsec_ended,  // the marker is printed: nothing more of the frame
    macsec_opaque, // the payload after the tag stays undecoded
    macsec_inner,  // the payload goes on to its ethertype
};
// The check value that ends the captured frame of macsec_inner.
constexpr uint32_t macsec_icv_length = 16;
// The tag at frame->p. Unless it ends the frame, frame moves past the tag, and
// for macsec_inner holds what the payload declares.
macsec_verdict macsec_print(dissect_context* ctx, pdu_span* frame, const link_address_ref* source,
                            const link_address_ref* destination);
