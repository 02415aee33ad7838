// The hex, hex-and-ASCII and ASCII dumps of -x, -X and -A, also used by
// dissectors for bytes they leave undecoded. A dump shows what is captured of
// its range, then ends the packet as truncated if the range ran past it.
#include "dissect/core/dumps.h"
#include "dissect/core/fields.h"
#include "dissect/core/text_builder.h"

namespace
{
// What of a requested range is captured; the rest ends the packet after the
// captured part has been dumped.
struct dump_range {
    uint32_t length;
    bool cut;
};

dump_range captured_part(const dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    uint32_t available = bytes_available_after(ctx, p);
    return available < length ? dump_range{available, true} : dump_range{length, false};
}

char visible(uint8_t c)
{
    return (c >= 0x21 && c <= 0x7e) ? static_cast<char>(c) : '.';
}

// The column is composed in the line's buffer, never over the packet: saying
// so spares the loop a check of the two before its vector steps.
inline void append_visible(char* __restrict column, const uint8_t* __restrict bytes, uint32_t count)
{
    for (uint32_t j = 0; j < count; ++j)
        column[j] = visible(bytes[j]);
}

// "00" to "ff" side by side: a byte's two digits are one copy.
struct hex_pair_table {
    char digits[512];
};
constexpr hex_pair_table make_hex_pairs()
{
    hex_pair_table table{};
    for (int i = 0; i < 256; ++i) {
        table.digits[2 * i] = "0123456789abcdef"[i >> 4];
        table.digits[2 * i + 1] = "0123456789abcdef"[i & 0xf];
    }
    return table;
}
constexpr hex_pair_table hex_pairs = make_hex_pairs();

inline text_builder& append_byte_hex(text_builder& t, uint8_t byte)
{
    t.need(2);
    memcpy(t.at, hex_pairs.digits + 2 * byte, 2);
    t.at += 2;
    return t;
}

// " %02x%02x". The two packet bytes are read first: a store into the line
// could otherwise be taken to change them, and each would be read again.
inline void append_pair_group(text_builder& t, const uint8_t* p)
{
    t.need(5);
    char* at = t.at;
    uint8_t first = p[0];
    uint8_t second = p[1];
    at[0] = ' ';
    memcpy(at + 1, hex_pairs.digits + 2 * first, 2);
    memcpy(at + 3, hex_pairs.digits + 2 * second, 2);
    t.at = at + 5;
}

// What the ASCII dump prints for each byte: itself when visible, a tab, a
// blank or a line feed, else "."; NUL marks the CR, which depends on what
// follows it.
struct ascii_dump_table {
    char text[256];
};
constexpr ascii_dump_table make_ascii_dump_chars()
{
    ascii_dump_table table{};
    for (int c = 0; c < 256; ++c)
        table.text[c] = (c >= 0x20 && c <= 0x7e) || c == '\t' || c == '\n' ? static_cast<char>(c) : '.';
    table.text[size_t{'\r'}] = '\0';
    return table;
}
constexpr ascii_dump_table ascii_dump_chars = make_ascii_dump_chars();

// Lines are composed whole and printed in one piece; a prefix longer than
// any caller's indent is printed on its own before the rest of the line.
constexpr size_t line_prefix_room = 64;

struct dump_line_head {
    const char* prefix;
    size_t prefix_length;
    bool prefix_inline;

    explicit dump_line_head(const char* text)
        : prefix(text), prefix_length(strlen(text)), prefix_inline(prefix_length <= line_prefix_room)
    {
    }

    // "%s0x%04x: "
    void append(dissect_context* ctx, text_builder& t, uint32_t offset) const
    {
        if (prefix_inline)
            t.text(prefix, prefix_length);
        else
            print_text(ctx, prefix, prefix_length);
        t.literal("0x");
        if (offset <= 0xffff)
            append_byte_hex(append_byte_hex(t, static_cast<uint8_t>(offset >> 8)), static_cast<uint8_t>(offset));
        else
            t.hex(offset, 4);
        t.literal(": ");
    }
};
// Prefix, "0x", up to eight offset digits and ": ".
constexpr size_t line_head_room = line_prefix_room + 2 + 8 + 2;

constexpr size_t hex_column_width = 40;
} // namespace

void print_hex_ascii_dump_at(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t length,
                             uint32_t offset)
{
    dump_range range = captured_part(ctx, p, length);
    const dump_line_head head(prefix);
    char line[line_head_room + hex_column_width + 2 + 16];
    for (uint32_t i = 0; i < range.length; i += 16, offset += 16) {
        uint32_t count = range.length - i < 16 ? range.length - i : 16;
        const uint8_t* bytes = p + i;
        text_builder t(line);
        head.append(ctx, t, offset);
        // The hex column is padded with blanks to its width, then two blanks.
        t.need(hex_column_width + 2 + count);
        memset(t.at, ' ', hex_column_width + 2);
        char* ascii = t.at + hex_column_width + 2;
        uint32_t j = 0;
        for (; j + 1 < count; j += 2)
            append_pair_group(t, bytes + j);
        if (j < count)
            append_byte_hex(t.character(' '), bytes[j]);
        append_visible(ascii, bytes, count);
        print_composed(ctx, line, ascii + count);
    }
    if (range.cut)
        read_stop_unwind(ctx, p, length);
}

void print_hex_ascii_dump(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t length)
{
    print_hex_ascii_dump_at(ctx, prefix, p, length, 0);
}

void print_hex_dump_at(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t length, uint32_t offset)
{
    dump_range range = captured_part(ctx, p, length);
    const dump_line_head head(prefix);
    char line[line_head_room + 8 * 5];
    for (uint32_t i = 0; i < range.length; i += 16, offset += 16) {
        uint32_t count = range.length - i < 16 ? range.length - i : 16;
        const uint8_t* bytes = p + i;
        text_builder t(line);
        head.append(ctx, t, offset);
        uint32_t j = 0;
        for (; j + 1 < count; j += 2)
            append_pair_group(t, bytes + j);
        // An odd last byte stands alone, on the line its pair would have begun.
        if (j < count)
            append_byte_hex(t.character(' '), bytes[j]);
        print_composed(ctx, line, t);
    }
    if (range.cut)
        read_stop_unwind(ctx, p, length);
}

void print_hex_dump(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t length)
{
    print_hex_dump_at(ctx, prefix, p, length, 0);
}

void print_ascii_dump(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "ascii";
    dump_range range = captured_part(ctx, p, length);
    char text[256];
    text[0] = '\n';
    size_t used = 1;
    const uint8_t* const end = p + range.length;
    for (const uint8_t* s = p; s < end;) {
        // As many bytes as the buffer has room for, each at most one character.
        size_t room = sizeof text - used;
        const uint8_t* stop = static_cast<size_t>(end - s) < room ? end : s + room;
        char* out = text + used;
        for (; s < stop; ++s) {
            char c = ascii_dump_chars.text[*s];
            if (c == '\0') [[unlikely]] {
                // A CR before LF, or among the last two bytes, is left out.
                if (end - s <= 2 || s[1] == '\n')
                    continue;
                c = '.';
            }
            *out++ = c;
        }
        used = static_cast<size_t>(out - text);
        if (used == sizeof text) {
            print_text(ctx, text, used);
            used = 0;
        }
    }
    print_text(ctx, text, used);
    if (range.cut)
        read_stop_unwind(ctx, p, length);
}
