// Counts the truncation markers (" [|proto]") in the text a packet printed,
// for dissect_properties (the fuzz target counts the framework's own tally),
// and the texts a malformed PDU prints, for both.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace properties
{

inline bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Whether offset `at` of `text` lies in a dump line's columns ("0x0010: "
// then hex groups, then maybe an ASCII column of those bytes): "[|"
// there is the packet's own bytes. Text after the columns is a printer's.
inline bool in_dump_line(std::string_view text, size_t at)
{
    size_t line = text.rfind('\n', at);
    line = line == std::string_view::npos ? 0 : line + 1;
    for (size_t head = text.find("0x", line); head < at; head = text.find("0x", head + 2)) {
        // A head starts its line or follows a label ("Data: 0x0000: "); in
        // "SPI 0x00020a00: " it is text.
        const std::string_view before = text.substr(line, head - line);
        if (before.find_first_not_of(" \t") != std::string_view::npos && !before.ends_with(": "))
            continue;
        size_t digits = 0;
        while (head + 2 + digits < at && digits < 8 && is_hex_digit(text[head + 2 + digits]))
            ++digits;
        if (digits < 4 || text.substr(head + 2 + digits, 2) != ": ")
            continue;
        size_t pos = head + 2 + digits + 1;
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        // Hex groups, one blank apart; the ASCII column shows their bytes.
        size_t digits_in_groups = 0;
        while (pos < text.size() && is_hex_digit(text[pos])) {
            while (pos < text.size() && is_hex_digit(text[pos])) {
                ++pos;
                ++digits_in_groups;
            }
            if (pos + 1 < text.size() && text[pos] == ' ' && is_hex_digit(text[pos + 1]))
                ++pos;
        }
        if (at < pos)
            return true;
        size_t blanks = 0;
        while (pos + blanks < text.size() && text[pos + blanks] == ' ')
            ++blanks;
        return blanks >= 2 && at < pos + blanks + digits_in_groups / 2;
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
        // "^[" is an escape byte printed as text, the bar the next byte.
        if (!in_dump_line(text, at) && (at == 0 || text[at - 1] != '^'))
            ++marks;
    size_t in_bytes = 0;
    for (size_t i = 0; i + 1 < size; ++i)
        if (bytes[i] == '[' && bytes[i + 1] == '|')
            ++in_bytes;
    in_bytes *= printings;
    return marks > in_bytes ? marks - in_bytes : 0;
}

// Texts a malformed PDU prints: " (invalid)" or one of its bad-length texts.
constexpr const char* bad_length_texts[] = {
    "invalid",      " < ",     " != ",      "mismatch",     "bad len",        "too short",     "too long",
    "too large",    "too big", "malformed", "chunk length", "cut off at end", "bytes missing", "Corrupted length",
    "pkt len - min"};

struct bad_counts {
    size_t n[std::size(bad_length_texts)] = {};
};

// A text saying the capture holds less than a header declares is the
// capture's, not the PDU's: "[remaining caplen(20) < header length(24)]",
// "[caplen 1 < 2]".
inline bool in_capture_text(std::string_view t, size_t at)
{
    const size_t open = t.rfind('[', at);
    if (open == std::string_view::npos)
        return false;
    const size_t close = t.find(']', open);
    return close != std::string_view::npos && close > at && t.substr(open, close - open).find("caplen") != t.npos;
}

// A comparison is a bad-length text between two numbers ("[length 2 < 20]"),
// not a protocol's own bracket ("seq 1 <nop>").
inline bool is_bad_text_at(std::string_view t, size_t at, std::string_view text)
{
    if (in_dump_line(t, at) || in_capture_text(t, at))
        return false;
    if (text.front() != ' ' || text.back() != ' ')
        return true;
    const size_t after = at + text.size();
    return at > 0 && (isdigit(static_cast<unsigned char>(t[at - 1])) || t[at - 1] == ')') && after < t.size() &&
           isdigit(static_cast<unsigned char>(t[after]));
}

inline bad_counts count_bad(std::string_view t)
{
    bad_counts b;
    for (size_t k = 0; k < std::size(bad_length_texts); ++k)
        for (size_t at = t.find(bad_length_texts[k]); at != std::string_view::npos;
             at = t.find(bad_length_texts[k], at + 1))
            if (is_bad_text_at(t, at, bad_length_texts[k]))
                ++b.n[k];
    return b;
}

// Whether an OSPF packet notes its own length where its datagram's differs
// ("OSPFv2, Hello, length 44 [len 156]"): the record whole is then malformed,
// or carries more than the packet, by its datagram's end, which a first
// fragment that ends inside the packet does not show.
inline bool notes_own_length(std::string_view t)
{
    for (size_t at = t.find(" [len "); at != std::string_view::npos; at = t.find(" [len ", at + 1)) {
        const size_t line = t.rfind('\n', at);
        const size_t name = t.find("OSPFv", line == std::string_view::npos ? 0 : line + 1);
        if (name >= at)
            continue;
        size_t digits = at;
        while (digits > 0 && isdigit(static_cast<unsigned char>(t[digits - 1])))
            --digits;
        if (digits < at && t.substr(0, digits).ends_with(", length "))
            return true;
    }
    return false;
}

// Whether `cut` prints a bad-length text more often than `whole`; `at` gets
// where the first one beyond them lies.
inline bool more_bad(std::string_view cut, const bad_counts& whole, size_t* at)
{
    const bad_counts c = count_bad(cut);
    for (size_t k = 0; k < std::size(bad_length_texts); ++k) {
        if (c.n[k] <= whole.n[k])
            continue;
        size_t seen = 0;
        for (size_t p = cut.find(bad_length_texts[k]); p != std::string_view::npos;
             p = cut.find(bad_length_texts[k], p + 1)) {
            if (!is_bad_text_at(cut, p, bad_length_texts[k]))
                continue;
            if (++seen > whole.n[k]) {
                *at = p;
                break;
            }
        }
        return true;
    }
    return false;
}

} // namespace properties
