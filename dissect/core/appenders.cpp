// The out-of-line appenders: the digit writers and the pieces of text most
// packets print (lengths, endpoints, escaped runs).
#include "dissect/core/appenders.h"
#include "dissect/core/addresses.h"
#include "dissect/core/output_internal.h"
#include "dissect/core/text_builder.h"

#include <bit>
#include <cstring>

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

namespace
{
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
    static constexpr uint32_t powers_of_ten[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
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

namespace
{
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
        print_composed(
            ctx, text,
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
