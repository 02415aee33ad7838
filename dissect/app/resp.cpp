// The Redis serialization protocol: every item of a segment in turn, arrays
// flattened, strings quoted. Each segment is read from its first byte.
#include "dissect/app/resp.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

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

// The length or count line after the item's type byte: the value, or one of
// the results above, with s moved past the bytes used.
int resp_length_parse(dissect_context* ctx, pdu_span* s)
{
    uint8_t c;
    if (!s->skip(1) || !pdu_span{*s}.read_u8(ctx, &c))
        return resp_truncated;
    const bool negative = c == '-';
    if (negative)
        (void)s->skip(1); // the sign, just read
    int32_t value = 0;
    bool too_large = false;
    bool digits = false;
    while (s->read_u8(ctx, &c)) {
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
        if (!digits || c != '\r')
            return resp_invalid;
        uint8_t lf;
        if (!s->read_u8(ctx, &lf))
            return resp_truncated;
        if (lf != '\n')
            return resp_invalid;
        if (negative)
            return value == 1 && !too_large ? resp_null : resp_negative;
        return too_large ? resp_too_large : value;
    }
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

// Moves s past CR and LF bytes, to the segment's end at most; a capture that
// ends first ends the packet with the marker.
void resp_skip_line_ends(dissect_context* ctx, pdu_span* s)
{
    uint8_t c;
    while (s->left != 0 && pdu_span{*s}.read_u8(ctx, &c) && is_line_end(c))
        (void)s->skip(1); // the byte just read
}

// The length line of a bulk string or an array, with the note of a result
// below 0; false when the line is cut.
bool resp_length_line(dissect_context* ctx, pdu_span* s, int* value)
{
    *value = resp_length_parse(ctx, s);
    if (*value == resp_truncated)
        return false;
    if (*value < 0)
        ctx->print(ctx, "%s", resp_length_note(*value));
    return true;
}

bool resp_item_print(dissect_context* ctx, pdu_span* s);

// Simple strings, errors and integers: text up to CR LF.
bool resp_line_print(dissect_context* ctx, pdu_span* s)
{
    if (!s->skip(1))
        return false;
    const uint8_t* text = s->p;
    if (!resp_skip_to_crlf(ctx, s))
        return false;
    resp_quoted_print(ctx, text, static_cast<uint32_t>(s->p - 2 - text));
    return true;
}

bool resp_bulk_string_print(dissect_context* ctx, pdu_span* s)
{
    int length;
    if (!resp_length_line(ctx, s, &length))
        return false;
    if (length < 0)
        return true;
    uint32_t n = static_cast<uint32_t>(length);
    if (n == 0) {
        ctx->print(ctx, " empty");
    } else {
        if (!s->available(ctx, n))
            return false;
        resp_quoted_print(ctx, s->p, n);
        (void)s->skip(n); // available said the n bytes are there
    }
    // Anything between the data and its CR LF is skipped.
    return resp_skip_to_crlf(ctx, s);
}

bool resp_array_print(dissect_context* ctx, pdu_span* s)
{
    int count;
    if (!resp_length_line(ctx, s, &count))
        return false;
    if (count <= 0) {
        if (count == 0)
            ctx->print(ctx, " empty");
        return true;
    }
    // Every level is another call; a crafted segment must not exhaust the stack.
    return print_nested(ctx, [&] {
        for (int i = 0; i < count; ++i)
            if (!resp_item_print(ctx, s))
                return false;
        return true;
    });
}

bool resp_inline_print(dissect_context* ctx, pdu_span* s)
{
    resp_skip_line_ends(ctx, s);
    const uint8_t* start = s->p;
    uint8_t c;
    do {
        if (!s->read_u8(ctx, &c))
            return false;
    } while (!is_line_end(c));
    resp_quoted_print(ctx, start, static_cast<uint32_t>(s->p - 1 - start));
    resp_skip_line_ends(ctx, s);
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

// Each printer moves s past its item; false when the item is cut or a
// required part is missing, which ends the segment's walk wherever s is.
using resp_printer = bool (*)(dissect_context* ctx, pdu_span* s);

struct resp_item_row {
    uint8_t type;
    resp_printer printer;
};

constexpr resp_item_row resp_item_rows[] = {
    {'+', resp_simple_string_print}, {'-', resp_error_print}, {':', resp_integer_print},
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

// Items to the segment's end. An item cut, by the capture or by the
// segment's end once begun, ends the walk with the marker; a segment that
// ends between two items ends quietly.
void resp_print(dissect_context* ctx, pdu_span s)
{
    ctx->protocol_name = "resp";
    ctx->print(ctx, ": RESP");
    while (s.left != 0) {
        if (!resp_item_print(ctx, &s)) {
            print_truncation_marker(ctx);
            return;
        }
    }
}
