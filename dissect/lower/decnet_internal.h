// Between the DECnet routing layer and the NSP printer it hands data to.
#pragma once

#include <cstdint>

#include "dissect/core/span.h"

// True when printed, false when the message is too short for its kind (the
// caller then marks it invalid).
bool nsp_print(dissect_context* ctx, pdu_span message);
