// Domain names as messages carry them, compressed or not.
#pragma once

#include <cstdint>

#include "dissect/core/context.h"

const uint8_t* domain_name_print(dissect_context* ctx, const uint8_t* name, const uint8_t* message_start);
// Whether the labels of the name at p that lie in place end by `end` (a name
// cut by the capture first answers true: its printer marks the cut).
[[nodiscard]] bool domain_name_within(const dissect_context* ctx, const uint8_t* name, const uint8_t* end);
