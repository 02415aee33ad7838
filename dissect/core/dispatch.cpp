// The library's entry points: start-up, the output and error callbacks, the
// link-type table and dissect_packet. dissect_packet is the one place a
// truncation lands; after every packet it puts back what a printer may have
// left changed (bounds, option counters, nesting depth, buffer stack), so no
// printer has to clean up when a packet ends early.
#include "dissect/core/dissect.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "dissect/core/name_cache.h"

int dissect_init(char* error_buffer, size_t size)
{
    if (size != 0)
        error_buffer[0] = '\0';
    return 0;
}

void dissect_cleanup() {}

int mib_support_available()
{
    return 0;
}

int mib_module_load(const char* module, char* buffer, size_t size)
{
    snprintf(buffer, size, "MIB module %s not loaded: no libsmi support", module);
    return -1;
}

const char* mib_library_version()
{
    return nullptr;
}

int platform_startup_check(char*, size_t)
{
    return 0;
}

static unsigned char fold_case(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

int strncmp_nocase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = fold_case(static_cast<unsigned char>(a[i]));
        unsigned char y = fold_case(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x - y;
        if (x == '\0')
            return 0;
    }
    return 0;
}

int strcmp_nocase(const char* a, const char* b)
{
    return strncmp_nocase(a, b, static_cast<size_t>(-1));
}

// ---------------------------------------------------------------------------
// Output callbacks and the output buffer

namespace {

// Standard output, after whatever the program wrote to it through stdio
// (the listings, the version), so that both keep their order.
bool write_standard_output(void*, const char* text, size_t length)
{
    if (fflush(stdout) == EOF)
        return false;
    while (length > 0) {
        const ssize_t written = write(STDOUT_FILENO, text, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Hands the held text to the sink; false when it could not be written, now
// or before. Once a write has failed nothing more is written.
bool write_out(dissect_context* ctx)
{
    output_buffer* out = &ctx->output;
    if (out->failed)
        return false;
    const size_t length = out->used;
    out->used = 0;
    if (out->sink == nullptr)
        out->sink = write_standard_output;
    if (length != 0 && !out->sink(out->sink_argument, out->data, length)) {
        out->failed = 1;
        return false;
    }
    return true;
}

// A failed write loses output: the run ends with status 14.
[[noreturn]] void output_failed(dissect_context* ctx)
{
    const int error = errno;
    ctx->output.failed = 1;
    ctx->output.used = 0;
    error_and_exit(ctx, 14, "Unable to write output: %s", pcap_errno_text(error));
}

} // namespace

void set_output_callbacks(dissect_context* ctx)
{
    ctx->default_print = default_payload_print;
    ctx->print = output_printf;
    ctx->error = error_and_exit;
    ctx->warning = report_warning;
    set_output_sink(ctx, write_standard_output, nullptr);
}

void set_output_sink(dissect_context* ctx, output_sink sink, void* argument)
{
    ctx->output.sink = sink;
    ctx->output.sink_argument = argument;
    ctx->output.used = 0;
}

void flush_output(dissect_context* ctx)
{
    if (ctx->output.failed || !write_out(ctx))
        output_failed(ctx);
    if (ctx->output.sink == write_standard_output && (fflush(stdout) == EOF || ferror(stdout)))
        output_failed(ctx);
}

void flush_output_before_exit(dissect_context* ctx)
{
    write_out(ctx);
}

void print_text_through(dissect_context* ctx, const char* text, size_t length)
{
    if (!write_out(ctx))
        output_failed(ctx);
    if (length <= output_room(ctx)) {
        memcpy(output_position(ctx), text, length);
        ctx->output.used += length;
    } else if (!ctx->output.sink(ctx->output.sink_argument, text, length)) {
        output_failed(ctx);
    }
}

// output_printf copies the fixed runs of a format and writes its %s, %u, %d,
// %x, %c and %% conversions itself, also with a '-' or '0' flag, a width, a
// precision (digits or '*') and, on numbers, the 64-bit lengths; the rest of
// a format from the first other conversion on goes to vsnprintf, straight
// into the buffer when it fits.
namespace {

// Appends the digits and returns how many were written.
size_t put_decimal(dissect_context* ctx, uint32_t value, bool negative)
{
    char digits[32]; // larger than needed: the compiler cannot bound the copy
    text_builder t(digits);
    if (negative)
        t.character('-');
    const auto length = static_cast<size_t>(t.decimal(value).at - digits);
    print_text(ctx, digits, length);
    return length;
}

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
    bool left;      // '-'
    bool zeros;     // '0'
    bool alternate; // '#' on 'x' or 'X': "0x" before a value other than zero
    char type;      // 'd', 'u', 'x', 'X', 's' or 'c'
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
    } else if (conversion.zeros && !conversion.left &&
               static_cast<size_t>(conversion.width) > prefix_length + length) {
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
        return is_signed ? static_cast<unsigned long long>(static_cast<short>(value)) : static_cast<unsigned short>(value);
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

// The digits of a 64-bit value: eight at a time below the top ones.
char* append_decimal_64(char* p, uint64_t value)
{
    if (value <= UINT32_MAX)
        return append_decimal(p, static_cast<uint32_t>(value));
    p = append_decimal_64(p, value / 100000000);
    write_eight_digits(p, static_cast<uint32_t>(value % 100000000));
    return p + 8;
}

void print_unsigned(dissect_context* ctx, uint32_t value)
{
    put_decimal(ctx, value, false);
}

void print_hex_digits(dissect_context* ctx, uint32_t value, int digits)
{
    char text[8];
    print_composed(ctx, text, text_builder(text).hex(value, digits));
}

namespace {
// The last n (1 to 8) of eight digits.
inline char* append_tail(char* p, const char (&digits)[8], size_t n)
{
    if (n >= 4) {
        memcpy(p, digits + 8 - n, 4);
        memcpy(p + n - 4, digits + 4, 4);
    } else if (n >= 2) {
        memcpy(p, digits + 8 - n, 2);
        memcpy(p + n - 2, digits + 6, 2);
    } else if (n == 1) {
        *p = digits[7];
    }
    return p + n;
}

inline char* append_up_to_99(char* p, uint32_t value)
{
    if (value < 10) {
        *p = static_cast<char>('0' + value);
        return p + 1;
    }
    memcpy(p, decimal_digit_pairs + 2 * value, 2);
    return p + 2;
}
} // namespace

char* append_decimal(char* p, uint32_t value)
{
    if (value < 100)
        return append_up_to_99(p, value);
    if (value < 10000) {
        p = append_up_to_99(p, value / 100);
        memcpy(p, decimal_digit_pairs + 2 * (value % 100), 2);
        return p + 2;
    }
    if (value >= 100000000) {
        p = append_up_to_99(p, value / 100000000);
        write_eight_digits(p, value % 100000000);
        return p + 8;
    }
    // Five to eight digits: the count comes from the bit length (1233 / 4096
    // is just above log10 2) and one comparison. Values from 2^26 on give an
    // estimate of 8, so the table reaches 10^8.
    static constexpr uint32_t powers_of_ten[] = {1,      10,      100,      1000,     10000,
                                                 100000, 1000000, 10000000, 100000000};
    const auto estimate = static_cast<uint32_t>((32 - std::countl_zero(value)) * 1233) >> 12;
    const size_t count = estimate + (value >= powers_of_ten[estimate] ? 1 : 0);
    char digits[8];
    write_eight_digits(digits, value);
    return append_tail(p, digits, count);
}

char* append_hex_digits(char* p, uint32_t value, int digits)
{
    // A value wider than the digits keeps all of its own, as "%0*x" does.
    int count = 1;
    while (count < 8 && (value >> (4 * count)) != 0)
        ++count;
    if (count < digits)
        count = digits < 8 ? digits : 8;
    for (int i = count - 1; i >= 0; --i, value >>= 4)
        p[i] = "0123456789abcdef"[value & 0xf];
    return p + count;
}

void print_length_field(dissect_context* ctx, uint32_t length)
{
    char text[20];
    print_composed(ctx, text, text_builder(text).literal(", length ").decimal(length));
}

namespace {
// Host names run past 16 bytes often (IPv6 addresses): up to 32 take two
// overlapping copies rather than a call.
inline void append_name(text_builder& t, const char* name, size_t length)
{
    if (length > 16 && length <= 32) {
        t.need(length);
        memcpy(t.at, name, 16);
        memcpy(t.at + length - 16, name + length - 16, 16);
        t.at += length;
        return;
    }
    t.text(name, length);
}

text_builder append_endpoints(text_builder t, const char* source, const char* source_port, const char* destination,
                              const char* destination_port, const size_t (&lengths)[4])
{
    append_name(t, source, lengths[0]);
    if (source_port != nullptr)
        t.character('.').text(source_port, lengths[1]);
    append_name(t.literal(" > "), destination, lengths[2]);
    if (destination_port != nullptr)
        t.character('.').text(destination_port, lengths[3]);
    return t.literal(": ");
}
} // namespace

void print_ipv4_endpoints(dissect_context* ctx, const uint8_t* source, uint16_t source_port, const uint8_t* destination,
                          uint16_t destination_port, const char* (*port_name)(dissect_context*, uint16_t))
{
    if (!ctx->options.no_name_lookup) {
        const char* source_text = ipaddr_string(ctx, source);
        const char* destination_text = ipaddr_string(ctx, destination);
        print_endpoints(ctx, source_text, port_name(ctx, source_port), destination_text,
                        port_name(ctx, destination_port));
        return;
    }
    char text[64];
    text_builder t(text);
    t.dotted_quad(source).character('.').decimal(source_port);
    t.literal(" > ").dotted_quad(destination).character('.').decimal(destination_port);
    print_composed(ctx, text, t.literal(": "));
}

void print_endpoints(dissect_context* ctx, const char* source, const char* source_port, const char* destination,
                     const char* destination_port)
{
    const size_t lengths[4] = {strlen(source), source_port != nullptr ? strlen(source_port) : 0, strlen(destination),
                               destination_port != nullptr ? strlen(destination_port) : 0};
    const size_t most = lengths[0] + lengths[1] + lengths[2] + lengths[3] + 7;
    // Composed in place when the buffer has room for it.
    if (output_room(ctx) >= most) {
        const text_builder t = append_endpoints(text_builder(output_position(ctx), output_room(ctx)), source,
                                                source_port, destination, destination_port, lengths);
        ctx->output.used = static_cast<size_t>(t.at - ctx->output.data);
        return;
    }
    // Composed whole when the names are of a usual size.
    char text[512];
    if (most <= sizeof text) {
        print_composed(ctx, text,
                       append_endpoints(text_builder(text), source, source_port, destination, destination_port, lengths));
        return;
    }
    print_text(ctx, source, lengths[0]);
    if (source_port != nullptr) {
        print_char(ctx, '.');
        print_text(ctx, source_port, lengths[1]);
    }
    print_literal(ctx, " > ");
    print_text(ctx, destination, lengths[2]);
    if (destination_port != nullptr) {
        print_char(ctx, '.');
        print_text(ctx, destination_port, lengths[3]);
    }
    print_literal(ctx, ": ");
}

void print_escaped_run(dissect_context* ctx, const uint8_t* bytes, size_t length)
{
    // Printable runs are copied whole; each other byte becomes "M-", "^" and
    // its character as print_escaped_char writes them.
    size_t i = 0;
    while (i < length) {
        size_t run = i;
        while (run < length && bytes[run] >= 0x20 && bytes[run] <= 0x7e)
            ++run;
        if (run > i)
            print_text(ctx, reinterpret_cast<const char*>(bytes + i), run - i);
        if (run == length)
            break;
        char text[4];
        size_t n = 0;
        unsigned c = bytes[run];
        if (c & 0x80) {
            text[n++] = 'M';
            text[n++] = '-';
            c &= 0x7f;
        }
        if (c < 0x20 || c > 0x7e) {
            text[n++] = '^';
            c ^= 0x40;
        }
        text[n++] = static_cast<char>(c);
        print_text(ctx, text, n);
        i = run + 1;
    }
}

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

// The newline rule looks at the format, not at what it produced.
static void end_message(const char* format)
{
    size_t length = strlen(format);
    if (length != 0 && format[length - 1] != '\n')
        fputc('\n', stderr);
}

void error_and_exit(dissect_context* ctx, int status, const char* format, ...)
{
    if (ctx->program_name != nullptr)
        fprintf(stderr, "%s: ", ctx->program_name);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    end_message(format);
    dissect_cleanup();
    // The text printed so far follows the message, as it would have at exit
    // from a stdio buffer.
    flush_output_before_exit(ctx);
    exit(status);
}

void report_warning(dissect_context* ctx, const char* format, ...)
{
    if (ctx->program_name != nullptr)
        fprintf(stderr, "%s: ", ctx->program_name);
    fputs("WARNING: ", stderr);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    end_message(format);
}

void default_payload_print(dissect_context* ctx, const uint8_t* bytes, uint32_t length)
{
    print_hex_ascii_dump(ctx, "\n\t", bytes, length);
}

// ---------------------------------------------------------------------------
// Link types

const link_printer_entry link_printer_table[] = {
    {null_link_print, 0},
    {null_link_print, 108},
    {ether_link_print, 1},
    {token_ring_link_print, 6},
    {arcnet_link_print, 7},
    {slip_link_print, 8},
    {ppp_link_print, 9},
    {ppp_link_print, 166},
    {fddi_link_print, 10},
    {atm_link_print, 11},
    {raw_link_print, 12},
    {raw_link_print, 228},
    {raw_link_print, 229},
    {slip_bsdos_link_print, 15},
    {ppp_bsdos_link_print, 16},
    {cip_link_print, 19},
    {ppp_hdlc_link_print, 50},
    {pppoe_link_print, 51},
    {symantec_link_print, 99},
    {chdlc_link_print, 104},
    {chdlc_link_print, 112},
    {ieee802_11_link_print, 105},
    {fr_link_print, 107},
    {enc_link_print, 109},
    {sll_link_print, 113},
    {ltalk_link_print, 114},
    {pflog_link_print, 117},
    {prism_link_print, 119},
    {ipfc_link_print, 122},
    {sunatm_link_print, 123},
    {ieee802_11_radio_link_print, 127},
    {arcnet_linux_link_print, 129},
    {juniper_mlppp_link_print, 130},
    {juniper_mlfr_link_print, 131},
    {juniper_es_link_print, 132},
    {juniper_ggsn_link_print, 133},
    {juniper_mfr_link_print, 134},
    {juniper_atm2_link_print, 135},
    {juniper_services_link_print, 136},
    {juniper_atm1_link_print, 137},
    {ap1394_link_print, 138},
    {ieee802_11_radio_avs_link_print, 163},
    {juniper_monitor_link_print, 164},
    {juniper_pppoe_link_print, 167},
    {juniper_pppoe_atm_link_print, 168},
    {juniper_ether_link_print, 178},
    {juniper_ppp_link_print, 179},
    {juniper_frelay_link_print, 180},
    {juniper_chdlc_link_print, 181},
    {mfr_link_print, 182},
    {usb_linux_48_byte_link_print, 189},
    {ppi_link_print, 192},
    {ieee802_15_4_link_print, 195},
    {ieee802_15_4_link_print, 230},
    {bluetooth_link_print, 201},
    {usb_linux_64_byte_link_print, 220},
    {ipnet_link_print, 226},
    {nflog_link_print, 239},
    {netanalyzer_link_print, 240},
    {netanalyzer_transparent_link_print, 241},
    {ipoib_link_print, 242},
    {pktap_link_print, 258},
    {vsock_link_print, 271},
    {sll2_link_print, 276},
    {brcm_tag_link_print, 281},
    {brcm_tag_prepend_link_print, 282},
    {ieee802_15_4_tap_link_print, 283},
    {dsa_link_print, 284},
    {edsa_link_print, 285},
    {nullptr, 0},
};

static link_printer find_link_printer(int link_type)
{
    for (const link_printer_entry* row = link_printer_table; row->printer != nullptr; ++row)
        if (row->link_type == link_type)
            return row->printer;
    return nullptr;
}

link_printer lookup_link_printer(int link_type)
{
    link_printer printer = find_link_printer(link_type);
    if (printer == nullptr && link_type == 149)
        printer = find_link_printer(258);
    return printer;
}

int has_link_printer(int link_type)
{
    return lookup_link_printer(link_type) != nullptr;
}

link_printer get_link_printer(int link_type)
{
    link_printer printer = lookup_link_printer(link_type);
    return printer != nullptr ? printer : unsupported_link_print;
}

void unsupported_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "unsupported";
    print_protocol_name_upper(ctx);
    print_hex_ascii_dump(ctx, "\n\t", bytes, header->captured_length);
}

// ---------------------------------------------------------------------------
// One packet

// Prints the reasons a header cannot be dissected; true when there were any.
static bool print_invalid_header(dissect_context* ctx, const pcap_packet_header* header)
{
    uint32_t caplen = header->captured_length;
    uint32_t len = header->original_length;
    bool opened = false;
    auto item = [&]() {
        ctx->print(ctx, "%s", opened ? "," : "[Invalid header:");
        opened = true;
    };
    if (caplen == 0) {
        ctx->print(ctx, "[Invalid header: caplen==0");
        opened = true;
    }
    if (len == 0) {
        item();
        ctx->print(ctx, " len==0");
    } else if (len < caplen) {
        item();
        ctx->print(ctx, " len(%u) < caplen(%u)", len, caplen);
    }
    if (caplen > maximum_snapshot_length) {
        item();
        ctx->print(ctx, " caplen(%u) > %u", caplen, maximum_snapshot_length);
    }
    if (len > maximum_snapshot_length) {
        item();
        ctx->print(ctx, " len(%u) > %u", len, maximum_snapshot_length);
    }
    if (opened)
        ctx->print(ctx, "]\n");
    return opened;
}

static void print_requested_dump(dissect_context* ctx, const uint8_t* bytes, uint32_t caplen,
                                 uint32_t link_header_length)
{
    int32_t count = ctx->options.hex_ascii_dump ? ctx->options.hex_ascii_dump : ctx->options.hex_dump ? ctx->options.hex_dump : ctx->options.ascii_dump;
    if (count == 0)
        return;
    const uint8_t* from = bytes;
    uint32_t length = caplen;
    if (count == 1) {
        if (link_header_length >= caplen)
            return;
        from += link_header_length;
        length -= link_header_length;
    }
    if (ctx->options.hex_ascii_dump)
        print_hex_ascii_dump(ctx, "\n\t", from, length);
    else if (ctx->options.hex_dump)
        print_hex_dump(ctx, "\n\t", from, length);
    else
        print_ascii_dump(ctx, from, length);
}

// In line mode every packet's text leaves as soon as it is complete.
static void packet_line_done(dissect_context* ctx)
{
    if (ctx->output.line_mode)
        flush_output(ctx);
}

void dissect_packet(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes,
                    uint32_t packet_number)
{
    ++name_cache_packet;
    if (ctx->print_packet_number)
        ctx->print(ctx, "%5u  ", packet_number);
    if (print_invalid_header(ctx, header)) {
        packet_line_done(ctx);
        return;
    }

    timestamp_value ts{header->seconds, header->subseconds};
    print_timestamp(ctx, &ts);

    uint32_t caplen = header->captured_length;
    auto reset_bounds = [&]() {
        ctx->packet_start = bytes;
        ctx->snapshot_end = bytes + caplen;
    };
    reset_bounds();
    ctx->protocol_name = "";
    ctx->link_header_length = 0;
    ctx->nesting_depth = 0;

    const dissect_options saved = ctx->options;
    const bool completed = run_armed(ctx, [&] { ctx->link_print(ctx, header, bytes); });
    ctx->options = saved;
    if (!completed) {
        print_truncation_marker(ctx);
        ctx->link_header_length = 0;
    }

    uint32_t link_header_length = ctx->link_header_length;
    buffer_stack_pop_all(ctx);
    reset_bounds();
    ctx->nesting_depth = 0;

    // A dump cut short by the captured length ends with its own marker. The
    // jump point costs a packet's worth of small work: armed only for a dump.
    const bool dumping = ctx->options.hex_ascii_dump != 0 || ctx->options.hex_dump != 0 || ctx->options.ascii_dump != 0;
    if (dumping && !run_armed(ctx, [&] { print_requested_dump(ctx, bytes, caplen, link_header_length); }))
        print_truncation_marker(ctx);
    print_char(ctx, '\n');
    packet_line_done(ctx);
    packet_pool_free_all(ctx);
}

void setup_name_resolution(dissect_context* ctx, uint32_t local_network, uint32_t local_netmask)
{
    init_name_tables(ctx, local_network, local_netmask);
}
