// Line-oriented text protocols: their request words, tokens and lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dissect/core/context.h"
#include "dissect/core/span.h"

// The text ends where its span does, or where a carrier that holds only part
// of it ends first (a TCP segment, a first fragment, an ICMP error's quote):
// a last line without an end is printed there and ends the walk. The marker
// is for a line the capture cuts.
void text_protocol_print(dissect_context* ctx, pdu_span text, const char* const* words, int flags);
// A text protocol's request words (null-terminated) and the set of the
// shapes, first letter and length, that they have: a token of another shape
// is none of them without a comparison. Built at compile time for the
// protocols' own lists.
struct text_word_list {
    const char* const* words;
    uint64_t shapes[4];
};
constexpr unsigned text_word_shape(unsigned first, size_t length)
{
    unsigned folded = (first >= 'A' && first <= 'Z') ? first - 'A' + 'a' : first;
    return static_cast<unsigned>((folded * 17 + length) & 255);
}
constexpr text_word_list text_words(const char* const* words)
{
    text_word_list list{words, {}};
    for (const char* const* word = words; *word != nullptr; ++word) {
        size_t length = 0;
        while ((*word)[length] != '\0')
            ++length;
        unsigned shape = text_word_shape(static_cast<unsigned char>((*word)[0]), length);
        list.shapes[shape / 64] |= uint64_t{1} << (shape % 64);
    }
    return list;
}
void text_protocol_print(dissect_context* ctx, pdu_span text, const text_word_list& words, int flags);
uint32_t text_token_fetch(dissect_context* ctx, pdu_span text, uint32_t index, char* token, size_t token_size);
uint32_t text_line_print(dissect_context* ctx, const char* prefix, pdu_span text, uint32_t index);
