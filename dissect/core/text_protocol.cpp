// Line-oriented text protocols (FTP, SMTP, whois, HTTP, RTSP, SIP): the
// first tokens decide whether the payload is a request or a response; then
// the first line, or with -v every line, is printed as text.
#include <cstring>

#include "dissect/core/dissect.h"

namespace
{

constexpr size_t token_buffer_size = 129;

bool is_printable(unsigned c)
{
    return c >= 0x20 && c <= 0x7e;
}

bool is_response_code(const char* token)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return digit(token[0]) && digit(token[1]) && digit(token[2]) && token[3] == '\0';
}

} // namespace

uint32_t text_token_fetch(dissect_context* ctx, const uint8_t* p, uint32_t index, uint32_t length, char* token,
                          size_t token_size)
{
    size_t token_length = 0;
    for (; index < length; ++index) {
        if (!field_available(ctx, p + index, 1))
            return 0;
        unsigned c = p[index];
        if (c & 0x80)
            return 0;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            break;
        if (!is_printable(c))
            return 0;
        if (token_length + 2 > token_size)
            return 0;
        token[token_length++] = static_cast<char>(c);
    }
    if (token_length == 0)
        return 0;
    token[token_length] = '\0';

    while (index < length && field_available(ctx, p + index, 1) && p[index] == ' ')
        ++index;
    return index;
}

uint32_t text_line_print(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t index, uint32_t length)
{
    uint32_t start = index;
    uint32_t line_length;
    uint32_t next;
    for (;;) {
        if (index >= length) {
            // A last line without an end is shown but ends the walk.
            ctx->print(ctx, "%s%.*s", prefix, static_cast<int>(index - start),
                       reinterpret_cast<const char*>(p + start));
            return 0;
        }
        unsigned c = fetch_u8(ctx, p + index);
        if (c == '\n') {
            line_length = index - start;
            next = index + 1;
            break;
        }
        if (c == '\r') {
            if (index + 1 >= length || fetch_u8(ctx, p + index + 1) != '\n')
                return 0;
            line_length = index - start;
            next = index + 2;
            break;
        }
        if (c != '\t' && !is_printable(c))
            return 0;
        ++index;
    }
    ctx->print(ctx, "%s%.*s", prefix, static_cast<int>(line_length), reinterpret_cast<const char*>(p + start));
    return next;
}

void text_protocol_print(dissect_context* ctx, const uint8_t* p, uint32_t length, const char* const* words, int flags)
{
    bool printable = words == nullptr;
    if (!printable) {
        char token[token_buffer_size];
        uint32_t index = text_token_fetch(ctx, p, 0, length, token, sizeof token);
        if (index != 0) {
            for (const char* const* word = words; *word != nullptr; ++word)
                if (strcmp_nocase(token, *word) == 0) {
                    printable = true;
                    break;
                }
            // HTTP, RTSP and SIP status lines carry the code after the version.
            if (flags & 1)
                index = text_token_fetch(ctx, p, index, length, token, sizeof token);
            if (index != 0 && is_response_code(token))
                printable = true;
        }
    }

    print_protocol_name_upper(ctx);
    if (!printable)
        return;
    if (ctx->options.verbose == 0) {
        text_line_print(ctx, ": ", p, 0, length);
        return;
    }
    ctx->print(ctx, ", length: %u", length);
    for (uint32_t index = 0; index < length;) {
        index = text_line_print(ctx, "\n\t", p, index, length);
        if (index == 0)
            break;
    }
}
