// Small printers every dissector shares: escaped text from the packet, hex
// runs, the protocol name, the truncation and invalid markers and undecoded
// data. Each marker's text lives here once, so every protocol prints it alike.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "dissect/core/dumps.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

void print_escaped_char(dissect_context* ctx, int c)
{
    c &= 0xff;
    if (c & 0x80) {
        ctx->print(ctx, "M-");
        c &= 0x7f;
    }
    if (c < 0x20 || c > 0x7e) {
        ctx->print(ctx, "^");
        c ^= 0x40;
    }
    ctx->print(ctx, "%c", c);
}

void print_escaped_cstring(dissect_context* ctx, const char* s)
{
    print_escaped_run(ctx, reinterpret_cast<const uint8_t*>(s), strlen(s));
}

uint32_t print_packet_cstring(dissect_context* ctx, const uint8_t* p, uint32_t n, const uint8_t* end)
{
    for (uint32_t i = 0; i < n; ++i) {
        if (end != nullptr && p + i >= end)
            return 0;
        uint8_t c = fetch_u8(ctx, p + i);
        if (c == '\0')
            return i + 1;
        print_escaped_char(ctx, c);
    }
    return 0;
}

bool print_packet_text_until(dissect_context* ctx, const uint8_t* p, uint32_t n, const uint8_t* end)
{
    // What lies before `end` is printed as one escaped run; a run that
    // reaches past the captured bytes prints what was captured and unwinds.
    uint32_t wanted = n;
    bool stopped = false;
    if (end != nullptr) {
        auto at = reinterpret_cast<uintptr_t>(p);
        auto limit = reinterpret_cast<uintptr_t>(end);
        uintptr_t before_end = at < limit ? limit - at : 0;
        if (before_end < wanted) {
            wanted = static_cast<uint32_t>(before_end);
            stopped = true;
        }
    }
    uint32_t captured = bytes_available_after(ctx, p);
    if (captured < wanted) {
        print_escaped_run(ctx, p, captured);
        read_stop_unwind(ctx, p, wanted);
    }
    print_escaped_run(ctx, p, wanted);
    return stopped;
}

void print_packet_text(dissect_context* ctx, const uint8_t* p, uint32_t n)
{
    print_packet_text_until(ctx, p, n, nullptr);
}

void print_packet_padded_text(dissect_context* ctx, const uint8_t* p, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t c = fetch_u8(ctx, p + i);
        if (c == '\0')
            return;
        print_escaped_char(ctx, c);
    }
}

void print_packet_hex(dissect_context* ctx, const uint8_t* p, uint32_t n)
{
    // Composed in runs of what the capture holds; a byte it lacks unwinds
    // once the bytes before it are out.
    const uint32_t captured = std::min(n, bytes_available_after(ctx, p));
    char text[128];
    for (uint32_t i = 0; i < captured;) {
        char* at = text;
        for (; i < captured && at < std::end(text); ++i)
            at = append_hex_byte(at, p[i]);
        print_composed(ctx, text, at);
    }
    if (captured < n)
        (void)fetch_u8(ctx, p + captured);
}

void print_truncation_marker_named(dissect_context* ctx, const char* name, const char* lead)
{
    if (declared_part_captured(ctx)) {
        print_invalid_marker(ctx);
        return;
    }
    ++ctx->marks;
    if (ctx->partial_carriers > 0 && ctx->carrier_reached)
        ++ctx->excused_marks;
    ctx->marker_printed = true;
    ctx->print(ctx, "%s[|%s]", lead, name);
}

void print_truncation_marker(dissect_context* ctx)
{
    print_truncation_marker_named(ctx, ctx->protocol_name);
}

void print_cut_or_invalid(dissect_context* ctx, const uint8_t* p, uint64_t n, const char* invalid_text)
{
    if (within_declared_end(ctx, p, n))
        print_truncation_marker(ctx);
    else
        print_invalid_marker(ctx, invalid_text);
}

void print_protocol_name(dissect_context* ctx)
{
    ctx->print(ctx, "%s", ctx->protocol_name);
}

void print_protocol_name_upper(dissect_context* ctx)
{
    char text[32];
    size_t n = 0;
    for (const char* s = ctx->protocol_name; *s != '\0'; ++s) {
        if (n == sizeof text) {
            print_text(ctx, text, n);
            n = 0;
        }
        text[n++] = (*s >= 'a' && *s <= 'z') ? static_cast<char>(*s - 'a' + 'A') : *s;
    }
    print_text(ctx, text, n);
}

void print_invalid_marker(dissect_context* ctx, const char* text)
{
    ctx->print(ctx, "%s", text != nullptr ? text : " (invalid)");
}

void print_invalid_end(dissect_context* ctx, const uint8_t* p, uint32_t remaining)
{
    print_invalid_marker(ctx);
    // A rest that runs past a declared end is no more invalid for that.
    if (within_declared_end(ctx, p, remaining))
        field_require(ctx, p, remaining);
}

bool print_unknown_data(dissect_context* ctx, const uint8_t* p, const char* prefix, uint32_t length)
{
    if (reinterpret_cast<uintptr_t>(p) > reinterpret_cast<uintptr_t>(ctx->snapshot_end)) {
        ctx->print(ctx, "%sDissector error: print_unknown_data called with pointer past end of packet", prefix);
        return false;
    }
    uint32_t available = bytes_available_after(ctx, p);
    print_hex_dump(ctx, prefix, p, length < available ? length : available);
    return true;
}
