// The Redis serialization protocol: every item of a segment in turn, arrays
// flattened, strings quoted. Each segment is read from its first byte.
#include "dissect/core/dissect.h"

namespace
{

// Results of resp_length_parse below 0.
constexpr int resp_null = -1;
constexpr int resp_truncated = -2;
constexpr int resp_too_large = -3;
constexpr int resp_negative = -4;
constexpr int resp_invalid = -5;

bool is_line_end(uint8_t c)
{
    return c == '\r' || c == '\n';
}

// Every caller has seen the n bytes captured.
void resp_quoted_print(dissect_context* ctx, const uint8_t* p, uint32_t n)
{
    ctx->print(ctx, " \"");
    print_packet_text(ctx, p, n);
    print_escaped_char(ctx, '"');
}

// A length or count line after the type byte: the value, or one of the
// results above, with *stop the bytes used.
int resp_length_parse(dissect_context* ctx, const uint8_t* p, uint32_t remaining, uint32_t* stop)
{
    uint32_t i = 0;
    if (remaining == 0) {
        *stop = 0;
        return resp_truncated;
    }
    bool negative = false;
    if (fetch_u8(ctx, p) == '-') {
        negative = true;
        ++i;
    }
    int32_t value = 0;
    bool too_large = false;
    bool digits = false;
    for (; i < remaining; ++i) {
        uint8_t c = fetch_u8(ctx, p + i);
        if (c >= '0' && c <= '9') {
            digits = true;
            int digit = c - '0';
            // Checked before each step so the value never overflows.
            if (value > 214748364) {
                too_large = true;
                continue;
            }
            value *= 10;
            if (value == 2147483640 && digit > 7) {
                too_large = true;
                continue;
            }
            value += digit;
            continue;
        }
        if (!digits || c != '\r') {
            *stop = i + 1;
            return resp_invalid;
        }
        if (remaining - i == 1) {
            *stop = remaining;
            return resp_truncated;
        }
        *stop = i + 2;
        if (fetch_u8(ctx, p + i + 1) != '\n')
            return resp_invalid;
        if (negative)
            return value == 1 && !too_large ? resp_null : resp_negative;
        return too_large ? resp_too_large : value;
    }
    *stop = remaining;
    return resp_truncated;
}

const char* resp_length_note(int result)
{
    switch (result) {
    case resp_null:
        return " null";
    case resp_too_large:
        return " length too large";
    case resp_negative:
        return " length negative and not -1";
    default:
        return " invalid";
    }
}

bool resp_crlf_at(dissect_context* ctx, const uint8_t* p, uint32_t remaining, bool* found)
{
    if (remaining < 2 || !field_available(ctx, p, 2))
        return false;
    *found = p[0] == '\r' && p[1] == '\n';
    return true;
}

int resp_item_print(dissect_context* ctx, const uint8_t* p, uint32_t remaining);

// Simple strings, errors and integers: text up to CR LF.
int resp_line_print(dissect_context* ctx, const uint8_t* p, uint32_t remaining)
{
    const uint8_t* text = p + 1;
    uint32_t left = remaining - 1;
    for (uint32_t i = 0;; ++i) {
        bool found = false;
        if (!resp_crlf_at(ctx, text + i, left - i, &found))
            return -1;
        if (found) {
            resp_quoted_print(ctx, text, i);
            return static_cast<int>(1 + i + 2);
        }
    }
}

int resp_bulk_string_print(dissect_context* ctx, const uint8_t* p, uint32_t remaining)
{
    uint32_t stop = 0;
    int length = resp_length_parse(ctx, p + 1, remaining - 1, &stop);
    if (length == resp_truncated)
        return -1;
    if (length < 0) {
        ctx->print(ctx, "%s", resp_length_note(length));
        return static_cast<int>(1 + stop);
    }
    uint32_t used = 1 + stop;
    uint32_t left = remaining - used;
    const uint8_t* data = p + used;
    uint32_t n = static_cast<uint32_t>(length);
    if (n == 0) {
        ctx->print(ctx, " empty");
    } else {
        if (left < n || !field_available(ctx, data, n))
            return -1;
        resp_quoted_print(ctx, data, n);
    }
    // Anything between the data and its CR LF is skipped.
    for (uint32_t i = n;; ++i) {
        bool found = false;
        if (!resp_crlf_at(ctx, data + i, left - i, &found))
            return -1;
        if (found)
            return static_cast<int>(used + i + 2);
    }
}

int resp_array_print(dissect_context* ctx, const uint8_t* p, uint32_t remaining)
{
    uint32_t stop = 0;
    int count = resp_length_parse(ctx, p + 1, remaining - 1, &stop);
    if (count == resp_truncated)
        return -1;
    uint32_t used = 1 + stop;
    if (count <= 0) {
        ctx->print(ctx, "%s", count == 0 ? " empty" : resp_length_note(count));
        return static_cast<int>(used);
    }
    // Every level is another call; a crafted segment must not exhaust the stack.
    return print_nested(ctx, [&] {
        for (int i = 0; i < count; ++i) {
            int n = resp_item_print(ctx, p + used, remaining - used);
            if (n < 0)
                return -1;
            used += static_cast<uint32_t>(n);
        }
        return static_cast<int>(used);
    });
}

int resp_inline_print(dissect_context* ctx, const uint8_t* p, uint32_t remaining)
{
    uint32_t i = 0;
    while (i < remaining && field_available(ctx, p + i, 1) && is_line_end(p[i]))
        ++i;
    if ((i == remaining || !field_available(ctx, p + i, 1)) && i == 0)
        return -1;
    uint32_t start = i;
    for (;; ++i) {
        if (i == remaining)
            return -1;
        if (is_line_end(fetch_u8(ctx, p + i)))
            break;
    }
    resp_quoted_print(ctx, p + start, i - start);
    while (i < remaining && field_available(ctx, p + i, 1) && is_line_end(p[i]))
        ++i;
    return static_cast<int>(i);
}

int resp_simple_string_print(dissect_context* ctx, const uint8_t* p, uint32_t remaining)
{
    return resp_line_print(ctx, p, remaining);
}

int resp_error_print(dissect_context* ctx, const uint8_t* p, uint32_t remaining)
{
    return resp_line_print(ctx, p, remaining);
}

int resp_integer_print(dissect_context* ctx, const uint8_t* p, uint32_t remaining)
{
    return resp_line_print(ctx, p, remaining);
}

using resp_printer = int (*)(dissect_context* ctx, const uint8_t* p, uint32_t remaining);

struct resp_item_row {
    uint8_t type;
    resp_printer printer;
};

constexpr resp_item_row resp_item_rows[] = {
    {'+', resp_simple_string_print}, {'-', resp_error_print},  {':', resp_integer_print},
    {'$', resp_bulk_string_print},   {'*', resp_array_print},
};

// Bytes consumed, or -1 when the item is cut or a required part is missing.
int resp_item_print(dissect_context* ctx, const uint8_t* p, uint32_t remaining)
{
    if (remaining == 0)
        return -1;
    uint8_t type = fetch_u8(ctx, p);
    resp_printer printer = resp_inline_print;
    for (const resp_item_row& row : resp_item_rows)
        if (row.type == type)
            printer = row.printer;
    int n = printer(ctx, p, remaining);
    return n < 0 ? -1 : n;
}

} // namespace

void resp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "resp";
    ctx->print(ctx, ": RESP");
    while (length != 0) {
        int n = resp_item_print(ctx, p, length);
        if (n < 0) {
            print_truncation_marker(ctx);
            return;
        }
        p += n;
        length -= static_cast<uint32_t>(n);
    }
}
