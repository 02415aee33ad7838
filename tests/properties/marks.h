// Counts the truncation markers (" [|proto]") in the text a packet printed,
// for dissect_properties (the fuzz target counts the framework's own tally).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace properties
{

// Whether the line holding offset `at` of `text` has a dump line's head
// ("0x0010: ") before it: "[|" there is in the ASCII column, the packet's
// own bytes.
inline bool in_dump_line(std::string_view text, size_t at)
{
    size_t line = text.rfind('\n', at);
    line = line == std::string_view::npos ? 0 : line + 1;
    for (size_t head = text.find("0x", line); head < at; head = text.find("0x", head + 2)) {
        size_t digits = 0;
        while (head + 2 + digits < at && digits < 8) {
            const char c = text[head + 2 + digits];
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                break;
            ++digits;
        }
        if (digits >= 4 && text.substr(head + 2 + digits, 2) == ": ")
            return true;
    }
    return false;
}

// The markers a packet's text holds. Text printers show packet bytes as they
// are, so each "[|" the bytes hold is taken as printed `printings` times
// (twice where an ASCII dump follows) and not counted.
inline size_t printed_marks(std::string_view text, const uint8_t* bytes, size_t size, size_t printings = 1)
{
    size_t marks = 0;
    for (size_t at = text.find("[|"); at != std::string_view::npos; at = text.find("[|", at + 2))
        if (!in_dump_line(text, at))
            ++marks;
    size_t in_bytes = 0;
    for (size_t i = 0; i + 1 < size; ++i)
        if (bytes[i] == '[' && bytes[i + 1] == '|')
            ++in_bytes;
    in_bytes *= printings;
    return marks > in_bytes ? marks - in_bytes : 0;
}

} // namespace properties
