// The hex, hex-and-ASCII and ASCII dumps of -x, -X and -A, also used by
// dissectors for bytes they leave undecoded. A dump shows what is captured of
// its range, then ends the packet as truncated if the range ran past it.
#include "dissect/core/dissect.h"

namespace {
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
} // namespace

void print_hex_ascii_dump_at(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t length,
                             uint32_t offset)
{
    dump_range range = captured_part(ctx, p, length);
    char hex[41];
    char ascii[17];
    size_t hex_used = 0;
    size_t ascii_used = 0;
    auto flush_line = [&]() {
        hex[hex_used] = '\0';
        ascii[ascii_used] = '\0';
        ctx->print(ctx, "%s0x%04x: %-*s  %s", prefix, offset, 40, hex, ascii);
        offset += 16;
        hex_used = ascii_used = 0;
    };
    uint32_t i = 0;
    for (; i + 1 < range.length; i += 2) {
        uint8_t first = fetch_u8(ctx, p + i);
        uint8_t second = fetch_u8(ctx, p + i + 1);
        hex_used += snprintf(hex + hex_used, sizeof hex - hex_used, " %02x%02x", first, second);
        ascii[ascii_used++] = visible(first);
        ascii[ascii_used++] = visible(second);
        if (ascii_used == 16)
            flush_line();
    }
    if (i < range.length) {
        uint8_t last = fetch_u8(ctx, p + i);
        hex_used += snprintf(hex + hex_used, sizeof hex - hex_used, " %02x", last);
        ascii[ascii_used++] = visible(last);
    }
    if (ascii_used != 0)
        flush_line();
    if (range.cut)
        truncation_unwind(ctx);
}

void print_hex_ascii_dump(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t length)
{
    print_hex_ascii_dump_at(ctx, prefix, p, length, 0);
}

void print_hex_dump_at(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t length, uint32_t offset)
{
    dump_range range = captured_part(ctx, p, length);
    uint32_t pairs = 0;
    uint32_t i = 0;
    auto line_head = [&]() {
        if (pairs % 8 == 0) {
            ctx->print(ctx, "%s0x%04x: ", prefix, offset);
            offset += 16;
        }
    };
    for (; i + 1 < range.length; i += 2, ++pairs) {
        line_head();
        ctx->print(ctx, " %02x%02x", fetch_u8(ctx, p + i), fetch_u8(ctx, p + i + 1));
    }
    if (i < range.length) {
        line_head();
        ctx->print(ctx, " %02x", fetch_u8(ctx, p + i));
    }
    if (range.cut)
        truncation_unwind(ctx);
}

void print_hex_dump(dissect_context* ctx, const char* prefix, const uint8_t* p, uint32_t length)
{
    print_hex_dump_at(ctx, prefix, p, length, 0);
}

void print_ascii_dump(dissect_context* ctx, const uint8_t* p, uint32_t length)
{
    ctx->protocol_name = "ascii";
    dump_range range = captured_part(ctx, p, length);
    ctx->print(ctx, "\n");
    for (uint32_t i = 0; i < range.length; ++i) {
        uint8_t c = fetch_u8(ctx, p + i);
        if (c == '\r') {
            // A CR before LF, or among the last two bytes, is left out.
            if (range.length - i <= 2 || fetch_u8(ctx, p + i + 1) == '\n')
                continue;
            ctx->print(ctx, ".");
        } else if ((c >= 0x21 && c <= 0x7e) || c == '\t' || c == ' ' || c == '\n') {
            ctx->print(ctx, "%c", c);
        } else {
            ctx->print(ctx, ".");
        }
    }
    if (range.cut)
        truncation_unwind(ctx);
}
