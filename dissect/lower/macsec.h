// What other files call of macsec.cpp.
#pragma once

#include "dissect/core/addresses.h"
#include "dissect/core/ether.h"
#include "dissect/core/span.h"

// The tag at frame->p. Unless it ends the frame, frame moves past the tag, and
// for macsec_inner holds what the payload declares.
macsec_verdict macsec_print(dissect_context* ctx, pdu_span* frame, const link_address_ref* source,
                            const link_address_ref* destination);
