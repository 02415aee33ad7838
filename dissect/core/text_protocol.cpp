// Line-oriented text protocols (FTP, SMTP, whois, HTTP, RTSP, SIP): the
// first tokens decide whether the payload is a request or a response; then
// the first line, or with -v every line, is printed as text.
#include "dissect/core/text_protocol.h"
#include "dissect/core/dispatch.h"
#include "dissect/core/value_names.h"

#include <cstring>

namespace
{

constexpr size_t token_buffer_size = 129;

bool is_printable(unsigned c)
{
    return c >= 0x20 && c <= 0x7e;
}

unsigned fold_case(unsigned c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// What each byte is to a token: part of it, its end, or the end of any
// token there.
enum token_class : uint8_t { token_byte, token_end, no_token };
struct token_class_table {
    token_class of[256];
};
constexpr token_class_table make_token_classes()
{
    token_class_table table{};
    for (unsigned c = 0; c < 256; ++c)
        table.of[c] = c == ' ' || c == '\t' || c == '\r' || c == '\n' ? token_end
                      : c > 0x20 && c <= 0x7e                         ? token_byte
                                                                      : no_token;
    return table;
}
constexpr token_class_table token_classes = make_token_classes();

// A token read in place: its size, and the index after it and the blanks
// that follow it (0 when the bytes there make no token).
struct token_span {
    uint32_t size;
    uint32_t next;
};

// Tokens are at most `most` characters; the bytes are only looked at where
// they are captured, so a token that runs into the capture's end is none. The
// text's end ends a token, a TCP segment's end too.
token_span scan_token(const dissect_context* ctx, pdu_span text, uint32_t index, size_t most)
{
    const uint8_t* p = text.p;
    uint32_t end = text.captured(ctx);
    uint32_t start = index;
    for (; index < end; ++index) {
        token_class c = token_classes.of[p[index]];
        if (c == token_end)
            break;
        if (c == no_token || index - start >= most)
            return {0, 0};
    }
    if (index == end && end < text.left)
        return {0, 0};
    if (index == start)
        return {0, 0};
    uint32_t size = index - start;
    while (index < end && p[index] == ' ')
        ++index;
    return {size, index};
}

bool is_word(const uint8_t* token, uint32_t size, const text_word_list& list)
{
    unsigned shape = text_word_shape(token[0], size);
    if ((list.shapes[shape / 64] & uint64_t{1} << (shape % 64)) == 0)
        return false;
    unsigned first = fold_case(token[0]);
    for (const char* const* word = list.words; *word != nullptr; ++word) {
        const char* w = *word;
        if (fold_case(static_cast<unsigned char>(w[0])) == first &&
            strncmp_nocase(w, reinterpret_cast<const char*>(token), size) == 0 && w[size] == '\0')
            return true;
    }
    return false;
}

bool is_response_code(const uint8_t* token, uint32_t size)
{
    auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    return size == 3 && digit(token[0]) && digit(token[1]) && digit(token[2]);
}

// Request or response: a request word first, or a three-digit code first
// (or, with flag bit 0, second).
bool is_request_or_response(const dissect_context* ctx, pdu_span text, const text_word_list& words, int flags)
{
    constexpr size_t most = token_buffer_size - 1;
    const uint8_t* p = text.p;
    token_span first = scan_token(ctx, text, 0, most);
    if (first.next == 0)
        return false;
    if (is_word(p, first.size, words))
        return true;
    if ((flags & 1) == 0)
        return is_response_code(p, first.size);
    token_span second = scan_token(ctx, text, first.next, most);
    return second.next != 0 && is_response_code(p + first.next, second.size);
}

// The first line, or with -v the payload's length and every line the text
// holds.
void text_payload_print(dissect_context* ctx, pdu_span text, uint32_t length)
{
    if (ctx->options.verbose == 0) {
        text_line_print(ctx, ": ", text, 0);
        return;
    }
    print_literal(ctx, ", length: ");
    print_unsigned(ctx, length);
    for (uint32_t index = 0; index < text.left;) {
        index = text_line_print(ctx, "\n\t", text, index);
        if (index == 0)
            break;
    }
}

} // namespace

uint32_t text_token_fetch(dissect_context* ctx, pdu_span text, uint32_t index, char* token, size_t token_size)
{
    // Room for the characters and the terminating NUL.
    token_span span = scan_token(ctx, text, index, token_size > 0 ? token_size - 1 : 0);
    if (span.next == 0)
        return 0;
    memcpy(token, text.p + index, span.size);
    token[span.size] = '\0';
    return span.next;
}

uint32_t text_line_print(dissect_context* ctx, const char* prefix, pdu_span text, uint32_t index)
{
    const uint8_t* p = text.p;
    // Up to here a byte is both declared and captured. The text's end ends
    // the last line; short of it, the line is cut by the capture, which
    // unwinds.
    const uint32_t end = text.captured(ctx);
    uint32_t start = index;
    uint32_t line_length;
    uint32_t next;
    for (;;) {
        if (index >= end) {
            if (index >= text.left) {
                // A last line without an end is shown but ends the walk.
                print_string(ctx, prefix);
                print_text(ctx, reinterpret_cast<const char*>(p + start), index - start);
                return 0;
            }
            text.require(ctx, uint64_t{index} + 1);
        }
        unsigned c = p[index];
        if (c == '\n') {
            line_length = index - start;
            next = index + 1;
            break;
        }
        if (c == '\r') {
            if (index + 1 >= end) {
                if (index + 1 >= text.left)
                    return 0;
                text.require(ctx, uint64_t{index} + 2);
            }
            if (p[index + 1] != '\n')
                return 0;
            line_length = index - start;
            next = index + 2;
            break;
        }
        if (c != '\t' && !is_printable(c))
            return 0;
        ++index;
    }
    print_string(ctx, prefix);
    print_text(ctx, reinterpret_cast<const char*>(p + start), line_length);
    return next;
}

void text_protocol_print(dissect_context* ctx, pdu_span payload, const text_word_list& words, int flags)
{
    const pdu_span text = payload.held(ctx);
    bool printable = is_request_or_response(ctx, text, words, flags);
    print_protocol_name_upper(ctx);
    if (printable)
        text_payload_print(ctx, text, payload.left);
}

void text_protocol_print(dissect_context* ctx, pdu_span payload, const char* const* words, int flags)
{
    if (words != nullptr) {
        text_protocol_print(ctx, payload, text_words(words), flags);
        return;
    }
    print_protocol_name_upper(ctx);
    text_payload_print(ctx, payload.held(ctx), payload.left);
}
