// output_printf copies the fixed runs of a format and writes its %s, %u, %d,
// %x, %c and %% conversions itself, also with a '-' or '0' flag, a width, a
// precision (digits or '*') and, on numbers, the 64-bit lengths; the rest of
// a format from the first other conversion on goes to vsnprintf, straight
// into the buffer when it fits.
#include "dissect/core/dispatch.h"
#include "dissect/core/text_builder.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dissect/core/output_internal.h"

namespace
{

// vsnprintf of the format's rest; the count of bytes it printed.
size_t put_formatted(dissect_context* ctx, const char* format, va_list args)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        va_list copy;
        va_copy(copy, args);
        const size_t room = output_room(ctx);
        const int written = vsnprintf(output_position(ctx), room, format, copy);
        va_end(copy);
        if (written < 0)
            output_failed(ctx);
        const auto length = static_cast<size_t>(written);
        // vsnprintf needs a byte for its terminator.
        if (length < room) {
            ctx->output.used += length;
            return length;
        }
        if (length >= sizeof ctx->output.data)
            break;
        if (!write_out(ctx))
            output_failed(ctx);
    }
    // Longer than the whole buffer: formatted apart, as rare as it is large.
    va_list copy;
    va_copy(copy, args);
    char* text = nullptr;
    const int written = vasprintf(&text, format, copy);
    va_end(copy);
    if (written < 0)
        ctx->error(ctx, 12, "%s: %s", "output_printf", "vasprintf");
    print_text_through(ctx, text, static_cast<size_t>(written));
    free(text);
    return static_cast<size_t>(written);
}

// A conversion with flags, a width, a precision or a length, as far as the
// short way takes it: the forms printers use.
constexpr int no_precision = -1;
constexpr int from_argument = -2;
constexpr int largest_short_width = 256;
enum class argument_size : uint8_t { int_sized, short_sized, char_sized, wide };
struct format_conversion {
    bool left;          // '-'
    bool zeros;         // '0'
    bool alternate;     // '#' on 'x' or 'X': "0x" before a value other than zero
    char type;          // 'd', 'u', 'x', 'X', 's' or 'c'
    argument_size size; // "h", "hh", or 'l', "ll" or 'z' (64 bits)
    int width;
    int precision;
};

// The end of the conversion that starts after its '%', or null when it is
// one for vsnprintf.
const char* parse_conversion(const char* p, format_conversion* conversion)
{
    conversion->left = conversion->zeros = conversion->alternate = false;
    for (;; ++p) {
        if (*p == '-')
            conversion->left = true;
        else if (*p == '0')
            conversion->zeros = true;
        else if (*p == '#')
            conversion->alternate = true;
        else
            break;
    }
    conversion->width = 0;
    if (*p == '*') {
        conversion->width = from_argument;
        ++p;
    } else {
        while (*p >= '0' && *p <= '9') {
            conversion->width = conversion->width * 10 + (*p++ - '0');
            if (conversion->width > largest_short_width)
                return nullptr;
        }
    }
    conversion->precision = no_precision;
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            conversion->precision = from_argument;
            ++p;
        } else {
            conversion->precision = 0;
            while (*p >= '0' && *p <= '9') {
                conversion->precision = conversion->precision * 10 + (*p++ - '0');
                if (conversion->precision > largest_short_width)
                    return nullptr;
            }
        }
    }
    // long, long long and size_t are all 64 bits wide here.
    static_assert(sizeof(long) == 8 && sizeof(long long) == 8 && sizeof(size_t) == 8);
    conversion->size = argument_size::int_sized;
    if (*p == 'z') {
        conversion->size = argument_size::wide;
        ++p;
    } else if (*p == 'l') {
        conversion->size = argument_size::wide;
        p += p[1] == 'l' ? 2 : 1;
    } else if (*p == 'h') {
        conversion->size = p[1] == 'h' ? argument_size::char_sized : argument_size::short_sized;
        p += p[1] == 'h' ? 2 : 1;
    }
    conversion->type = *p;
    switch (*p) {
    case 'x':
    case 'X':
        return p + 1;
    case 'd':
    case 'u':
        return conversion->alternate ? nullptr : p + 1;
    case 's':
    case 'c':
        // '0' or '#' with text means nothing defined; nor a precision with %c.
        if (conversion->size != argument_size::int_sized || conversion->zeros || conversion->alternate ||
            (*p == 'c' && conversion->precision != no_precision))
            return nullptr;
        return p + 1;
    default:
        return nullptr;
    }
}

void put_fill(dissect_context* ctx, char c, size_t count)
{
    while (count > 0) {
        if (output_room(ctx) == 0 && !write_out(ctx))
            output_failed(ctx);
        const size_t n = count < output_room(ctx) ? count : output_room(ctx);
        memset(output_position(ctx), c, n);
        ctx->output.used += n;
        count -= n;
    }
}

// prefix (a sign or "0x"), zeros, then text, padded with spaces to the
// width; the count printed.
size_t put_padded(dissect_context* ctx, const format_conversion& conversion, const char* prefix, size_t prefix_length,
                  size_t zeros, const char* text, size_t length)
{
    const size_t content = prefix_length + zeros + length;
    const size_t width = static_cast<size_t>(conversion.width);
    const size_t pad = width > content ? width - content : 0;
    if (!conversion.left)
        put_fill(ctx, ' ', pad);
    print_text(ctx, prefix, prefix_length);
    put_fill(ctx, '0', zeros);
    print_text(ctx, text, length);
    if (conversion.left)
        put_fill(ctx, ' ', pad);
    return content + pad;
}

text_builder append_hex_64(text_builder t, uint64_t value)
{
    if (value <= UINT32_MAX)
        return t.hex(static_cast<uint32_t>(value), 1);
    return t.hex(static_cast<uint32_t>(value >> 32), 1).hex(static_cast<uint32_t>(value), 8);
}

size_t put_number(dissect_context* ctx, const format_conversion& conversion, uint64_t magnitude, bool negative)
{
    char digits[24];
    text_builder t(digits);
    if (conversion.precision == 0 && magnitude == 0) {
        // "%.0u" of zero prints no digit
    } else if (conversion.type == 'x' || conversion.type == 'X') {
        t = append_hex_64(t, magnitude);
        if (conversion.type == 'X') {
            for (char* c = digits; c != t.at; ++c)
                if (*c >= 'a')
                    *c = static_cast<char>(*c - 'a' + 'A');
        }
    } else {
        t.decimal(magnitude);
    }
    const auto length = static_cast<size_t>(t.at - digits);
    char prefix[2];
    size_t prefix_length = 0;
    if (negative) {
        prefix[prefix_length++] = '-';
    } else if (conversion.alternate && magnitude != 0) {
        prefix[prefix_length++] = '0';
        prefix[prefix_length++] = conversion.type;
    }
    // The zeros of the precision, or of the width with '0' (and no '-').
    size_t zeros = 0;
    if (conversion.precision != no_precision) {
        if (static_cast<size_t>(conversion.precision) > length)
            zeros = static_cast<size_t>(conversion.precision) - length;
    } else if (conversion.zeros && !conversion.left && static_cast<size_t>(conversion.width) > prefix_length + length) {
        zeros = static_cast<size_t>(conversion.width) - prefix_length - length;
    }
    return put_padded(ctx, conversion, prefix, prefix_length, zeros, digits, length);
}

// An integer argument of the size given, sign-extended when signed.
unsigned long long integer_argument(va_list& args, argument_size size, bool is_signed)
{
    switch (size) {
    case argument_size::wide:
        return va_arg(args, unsigned long long);
    case argument_size::short_sized: {
        const int value = va_arg(args, int);
        return is_signed ? static_cast<unsigned long long>(static_cast<short>(value))
                         : static_cast<unsigned short>(value);
    }
    case argument_size::char_sized: {
        const int value = va_arg(args, int);
        return is_signed ? static_cast<unsigned long long>(static_cast<signed char>(value))
                         : static_cast<unsigned char>(value);
    }
    case argument_size::int_sized:
        break;
    }
    const int value = va_arg(args, int);
    return is_signed ? static_cast<unsigned long long>(value) : static_cast<unsigned>(value);
}

} // namespace

int output_printf(dissect_context* ctx, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    size_t total = 0;
    const char* p = format;
    for (;;) {
        // Most fixed runs are a few bytes, which a plain loop finds soonest;
        // the library scan takes the longer ones ("\n\t    ..." headings).
        const char* percent = p;
        while (*percent != '%' && *percent != '\0' && percent - p < 6)
            ++percent;
        if (*percent != '%' && *percent != '\0')
            percent = strchrnul(percent, '%');
        if (percent != p) {
            size_t length = static_cast<size_t>(percent - p);
            print_text(ctx, p, length);
            total += length;
        }
        if (*percent == '\0')
            break;
        // Plain conversions first: they are most of what printers ask for.
        switch (percent[1]) {
        case 's': {
            const char* text = va_arg(args, const char*);
            if (text == nullptr)
                text = "(null)";
            size_t length = strlen(text);
            print_text(ctx, text, length);
            total += length;
            p = percent + 2;
            continue;
        }
        case 'u':
            total += put_decimal(ctx, va_arg(args, unsigned), false);
            p = percent + 2;
            continue;
        case 'd': {
            const int value = va_arg(args, int);
            const unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
            total += put_decimal(ctx, magnitude, value < 0);
            p = percent + 2;
            continue;
        }
        case 'c':
            print_char(ctx, static_cast<char>(va_arg(args, int)));
            total += 1;
            p = percent + 2;
            continue;
        case '%':
            print_char(ctx, '%');
            total += 1;
            p = percent + 2;
            continue;
        default:
            break;
        }
        // Flags of '-', '0' and '#', a width and a precision of digits or
        // '*', an integer length: anything else from here on goes to vsnprintf.
        format_conversion conversion;
        const char* end = parse_conversion(percent + 1, &conversion);
        if (end == nullptr) {
            total += put_formatted(ctx, percent, args);
            break;
        }
        p = end;
        if (conversion.width == from_argument) {
            // A negative width is a '-' flag and the width.
            const int width = va_arg(args, int);
            conversion.left = conversion.left || width < 0;
            conversion.width = width >= 0 ? width : width == INT_MIN ? INT_MAX : -width;
        }
        if (conversion.precision == from_argument) {
            const int precision = va_arg(args, int);
            conversion.precision = precision < 0 ? no_precision : precision;
        }
        switch (conversion.type) {
        case 's': {
            const char* text = va_arg(args, const char*);
            if (text == nullptr)
                text = conversion.precision == no_precision || conversion.precision >= 6 ? "(null)" : "";
            const size_t length = conversion.precision == no_precision
                                      ? strlen(text)
                                      : strnlen(text, static_cast<size_t>(conversion.precision));
            total += put_padded(ctx, conversion, nullptr, 0, 0, text, length);
            continue;
        }
        case 'c': {
            const char c = static_cast<char>(va_arg(args, int));
            total += put_padded(ctx, conversion, nullptr, 0, 0, &c, 1);
            continue;
        }
        case 'd': {
            const auto value = static_cast<long long>(integer_argument(args, conversion.size, true));
            const auto magnitude = static_cast<unsigned long long>(value);
            total += put_number(ctx, conversion, value < 0 ? 0ull - magnitude : magnitude, value < 0);
            continue;
        }
        default: // 'u', 'x', 'X'
            total += put_number(ctx, conversion, integer_argument(args, conversion.size, false), false);
            continue;
        }
    }
    va_end(args);
    return static_cast<int>(total);
}
