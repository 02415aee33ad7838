// Shared by the TCP printer and its option walk: the segment's text is
// composed in one buffer and printed in few pieces, since TCP is the bulk of
// most captures.
#pragma once

#include <cstdint>
#include <cstring>

#include "dissect/core/text_builder.h"

using tcp_text = composed_text<384>;

// The option walk of a TCP header, appended to the segment's text; false when
// it ended the segment's text (printed by then).
bool tcp_options_append(tcp_text& out, const uint8_t* options, uint32_t length, uint8_t tcp_flags,
                        uint32_t receiver_base);
