// Between the DECnet routing layer and the NSP printer it hands data to.
#pragma once

#include <cstdint>

#include "dissect/core/dissect.h"

// 1 when printed, 0 when the message is too short for its kind (the caller
// then marks it invalid).
int nsp_print(dissect_context* ctx, const uint8_t* p, uint32_t length);
