// Shared by the output buffer's writer, the formatter and the appenders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dissect/core/text_builder.h"

// Hands the held text to the sink; false when it could not be written, now
// or before.
bool write_out(dissect_context* ctx);
// A failed write loses output: the run ends with status 14.
[[noreturn]] void output_failed(dissect_context* ctx);

// Appends the digits and returns how many were written. Inline: "%u" and
// "%d" of the formatter and print_unsigned each take it whole.
inline size_t put_decimal(dissect_context* ctx, uint32_t value, bool negative)
{
    char digits[32]; // larger than needed: the compiler cannot bound the copy
    text_builder t(digits);
    if (negative)
        t.character('-');
    const auto length = static_cast<size_t>(t.decimal(value).at - digits);
    print_text(ctx, digits, length);
    return length;
}
