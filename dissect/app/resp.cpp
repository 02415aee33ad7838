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
// results above, with s moved past the bytes used.
int resp_length_parse(dissect_context* ctx, pdu_span* s)
{
    pdu_span at = *s;
    uint8_t c;
    if (!at.read_u8(ctx, &c))
        return resp_truncated;
    const bool negative = c == '-';
    if (!negative)
        at = *s; // the first byte is a digit or the line's end: read it again below
    int32_t value = 0;
    bool too_large = false;
    bool digits = false;
    while (at.read_u8(ctx, &c)) {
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
            *s = at;
            return resp_invalid;
        }
        uint8_t lf;
        if (!at.read_u8(ctx, &lf)) {
            *s = at;
            return resp_truncated;
        }
        *s = at;
        if (lf != '\n')
            return resp_invalid;
        if (negative)
            return value == 1 && !too_large ? resp_null : resp_negative;
        return too_large ? resp_too_large : value;
    }
    *s = at;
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

// Moves s past the first CR LF; false when the segment or the capture ends
// before one (a cut line is a cut item, not a cut packet).
bool resp_skip_to_crlf(dissect_context* ctx, pdu_span* s)
{
    while (s->available(ctx, 2)) {
        const bool found = s->p[0] == '\r' && s->p[1] == '\n';
        if (!s->skip(found ? 2 : 1))
            return false;
        if (found)
            return true;
    }
    return false;
}

// Moves s past CR and LF bytes while they are in the segment and captured.
void resp_skip_line_ends(dissect_context* ctx, pdu_span* s)
{
    while (s->available(ctx, 1) && is_line_end(s->p[0]) && s->skip(1)) {
    }
}

bool resp_item_print(dissect_context* ctx, pdu_span* s);

// Simple strings, errors and integers: text up to CR LF.
bool resp_line_print(dissect_context* ctx, pdu_span* s)
{
    pdu_span rest = *s;
    if (!rest.skip(1))
        return false;
    const uint8_t* text = rest.p;
    if (!resp_skip_to_crlf(ctx, &rest))
        return false;
    resp_quoted_print(ctx, text, static_cast<uint32_t>(rest.p - 2 - text));
    *s = rest;
    return true;
}

bool resp_bulk_string_print(dissect_context* ctx, pdu_span* s)
{
    pdu_span rest = *s;
    if (!rest.skip(1))
        return false;
    int length = resp_length_parse(ctx, &rest);
    if (length == resp_truncated)
        return false;
    if (length < 0) {
        ctx->print(ctx, "%s", resp_length_note(length));
        *s = rest;
        return true;
    }
    uint32_t n = static_cast<uint32_t>(length);
    if (n == 0) {
        ctx->print(ctx, " empty");
    } else {
        if (!rest.available(ctx, n))
            return false;
        resp_quoted_print(ctx, rest.p, n);
        (void)rest.skip(n); // available said the n bytes are there
    }
    // Anything between the data and its CR LF is skipped.
    if (!resp_skip_to_crlf(ctx, &rest))
        return false;
    *s = rest;
    return true;
}

bool resp_array_print(dissect_context* ctx, pdu_span* s)
{
    pdu_span rest = *s;
    if (!rest.skip(1))
        return false;
    int count = resp_length_parse(ctx, &rest);
    if (count == resp_truncated)
        return false;
    if (count <= 0) {
        ctx->print(ctx, "%s", count == 0 ? " empty" : resp_length_note(count));
        *s = rest;
        return true;
    }
    // Every level is another call; a crafted segment must not exhaust the stack.
    return print_nested(ctx, [&] {
        for (int i = 0; i < count; ++i)
            if (!resp_item_print(ctx, &rest))
                return false;
        *s = rest;
        return true;
    });
}

bool resp_inline_print(dissect_context* ctx, pdu_span* s)
{
    pdu_span rest = *s;
    resp_skip_line_ends(ctx, &rest);
    const uint8_t* start = rest.p;
    uint8_t c;
    do {
        if (!rest.read_u8(ctx, &c))
            return false;
    } while (!is_line_end(c));
    resp_quoted_print(ctx, start, static_cast<uint32_t>(rest.p - 1 - start));
    resp_skip_line_ends(ctx, &rest);
    *s = rest;
    return true;
}

bool resp_simple_string_print(dissect_context* ctx, pdu_span* s)
{
    return resp_line_print(ctx, s);
}

bool resp_error_print(dissect_context* ctx, pdu_span* s)
{
    return resp_line_print(ctx, s);
}

bool resp_integer_print(dissect_context* ctx, pdu_span* s)
{
    return resp_line_print(ctx, s);
}

// Each printer moves s past its item; false, leaving s, when the item is
// cut or a required part is missing.
using resp_printer = bool (*)(dissect_context* ctx, pdu_span* s);

struct resp_item_row {
    uint8_t type;
    resp_printer printer;
};

constexpr resp_item_row resp_item_rows[] = {
    {'+', resp_simple_string_print}, {'-', resp_error_print},  {':', resp_integer_print},
    {'$', resp_bulk_string_print},   {'*', resp_array_print},
};

bool resp_item_print(dissect_context* ctx, pdu_span* s)
{
    uint8_t type;
    if (!pdu_span{*s}.read_u8(ctx, &type))
        return false;
    resp_printer printer = resp_inline_print;
    for (const resp_item_row& row : resp_item_rows)
        if (row.type == type)
            printer = row.printer;
    return printer(ctx, s);
}

} // namespace

void resp_print(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "resp";
    ctx->print(ctx, ": RESP");
    pdu_span s{p, length};
    while (s.left != 0) {
        if (!resp_item_print(ctx, &s)) {
            print_truncation_marker(ctx);
            return;
        }
    }
}
