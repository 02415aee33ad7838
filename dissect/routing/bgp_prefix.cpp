// BGP reachability items turned into text: plain, labelled and VPN prefixes
// of IPv4, IPv6 and NSAP, route distinguishers and AS numbers. The plain
// prefix decoders, the route distinguisher and the AS number text serve other
// dissectors as well.
#include "dissect/routing/bgp_prefix.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/routing/bgp_internal.h"

const char* as_number_string(dissect_context* ctx, char* buffer, size_t size, uint32_t as_number)
{
    if (ctx->options.asdot_notation && as_number > 0xffff)
        snprintf(buffer, size, "%u.%u", as_number >> 16, as_number & 0xffff);
    else
        snprintf(buffer, size, "%u", as_number);
    return buffer;
}

const char* route_distinguisher_string(dissect_context* ctx, const uint8_t* p,
                                       char (&text)[route_distinguisher_text_size])
{
    char as_text[as_number_text_size];
    switch (load_be_u16(p)) {
    case 0: {
        const uint8_t* assigned = p + 4;
        snprintf(text, sizeof text, "%u:%u (= %u.%u.%u.%u)", load_be_u16(p + 2), load_be_u32(assigned), assigned[0],
                 assigned[1], assigned[2], assigned[3]);
        break;
    }
    case 1:
        snprintf(text, sizeof text, "%u.%u.%u.%u:%u", p[2], p[3], p[4], p[5], load_be_u16(p + 6));
        break;
    case 2: {
        const uint16_t assigned = load_be_u16(p + 6);
        snprintf(text, sizeof text, "%s:%u (%u.%u.%u.%u:%u)",
                 as_number_string(ctx, as_text, sizeof as_text, load_be_u32(p + 2)), assigned, p[2], p[3], p[4], p[5],
                 assigned);
        break;
    }
    default:
        snprintf(text, sizeof text, "unknown RD format");
        break;
    }
    return text;
}

namespace
{

enum class address_kind { ipv4, ipv6, nsap };

// How one family of prefix items is laid out.
struct prefix_form {
    address_kind kind;
    uint32_t length_bias; // bits of label and route distinguisher counted in the length byte
    uint32_t max_bits;
    uint32_t prefix_offset; // where the prefix bytes start
    bool labelled;
    bool has_rd;
};

constexpr prefix_form ipv4_form{address_kind::ipv4, 0, 32, 1, false, false};
constexpr prefix_form ipv6_form{address_kind::ipv6, 0, 128, 1, false, false};
constexpr prefix_form nsap_form{address_kind::nsap, 0, 152, 1, false, false};
constexpr prefix_form labeled_ipv4_form{address_kind::ipv4, 24, 32, 4, true, false};
constexpr prefix_form labeled_ipv6_form{address_kind::ipv6, 24, 128, 4, true, false};
constexpr prefix_form vpn_ipv4_form{address_kind::ipv4, 88, 32, 12, true, true};
constexpr prefix_form vpn_ipv6_form{address_kind::ipv6, 88, 128, 12, true, true};
constexpr prefix_form vpn_nsap_form{address_kind::nsap, 88, 152, 12, true, true};

const char* address_text(dissect_context* ctx, address_kind kind, const uint8_t* address, uint32_t n,
                         char (&ipv4_buffer)[16])
{
    switch (kind) {
    case address_kind::ipv4:
        return ipaddr_text(ctx, address, ipv4_buffer);
    case address_kind::ipv6:
        return ip6addr_string(ctx, address);
    case address_kind::nsap:
        break;
    }
    return isonsap_string(ctx, address, n);
}

// Copies the n prefix bytes into a zeroed address and writes the item's
// text; the bits beyond the prefix length are cleared. The item's span has
// vouched for every byte read. Kept out of line: the decoder's checks then
// inline into each form's entry, constants folded.
[[gnu::noinline]] void write_prefix(dissect_context* ctx, const prefix_form& form, const uint8_t* p, uint32_t bits,
                                    char* buffer, size_t size)
{
    char rd_text[route_distinguisher_text_size];
    uint8_t address[19] = {};
    const uint32_t n = (bits + 7) / 8;
    memcpy(address, p + form.prefix_offset, n);
    if (bits % 8 != 0)
        address[n - 1] &= static_cast<uint8_t>((0xff00 >> (bits % 8)) & 0xff);
    char ipv4_buffer[16];
    const char* text = address_text(ctx, form.kind, address, n, ipv4_buffer);
    if (!form.labelled) {
        // "%s/%u" without the formatter when it fits whole, as it does
        // unless a host name runs long.
        const size_t length = strlen(text);
        if (length + 12 <= size) {
            text_builder(buffer, size).text(text, length).character('/').decimal(bits).character('\0');
            return;
        }
        snprintf(buffer, size, "%s/%u", text, bits);
        return;
    }
    const uint32_t label = load_be_u24(p + 1);
    const char* bottom = (label & 1) ? "(bottom)" : "(BOGUS: Bottom of Stack NOT set!)";
    if (form.has_rd)
        snprintf(buffer, size, "RD: %s, %s/%u, label:%u %s", route_distinguisher_string(ctx, p + 4, rd_text), text,
                 bits, label >> 4, bottom);
    else
        snprintf(buffer, size, "%s/%u, label:%u %s", text, bits, label >> 4, bottom);
}

// Every form, read from the span of what is left: an item is held to it, and
// one whose prefix runs past it is not read.
int decode_sized_prefix(dissect_context* ctx, const prefix_form& form, pdu_span item, char* buffer, size_t size)
{
    const uint8_t* const start = item.p;
    if (form.labelled && !form.has_rd) {
        // The capture is asked before the item's length: -2 before -3.
        if (!field_available(ctx, start, 4))
            return -2;
        if (!item.fits(4))
            return -3;
    }
    uint8_t plen;
    if (!item.read_u8(ctx, &plen))
        return -2;
    if (plen < form.length_bias)
        return -1;
    const uint32_t bits = plen - form.length_bias;
    if (bits > form.max_bits)
        return -1;
    // The label, the route distinguisher and the prefix, asked of both ends
    // at once: past the item they are not read, past the capture it unwinds.
    const uint32_t rest = form.prefix_offset - 1 + (bits + 7) / 8;
    if (!item.has(ctx, rest))
        return form.labelled ? -3 : -2;
    write_prefix(ctx, form, start, bits, buffer, size);
    return static_cast<int>(rest + 1);
}

} // namespace

int decode_ipv4_prefix(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size)
{
    return decode_sized_prefix(ctx, ipv4_form, item, buffer, size);
}

int decode_ipv6_prefix(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size)
{
    return decode_sized_prefix(ctx, ipv6_form, item, buffer, size);
}

int decode_labeled_ipv4_prefix(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size)
{
    return decode_sized_prefix(ctx, labeled_ipv4_form, item, buffer, size);
}

int decode_labeled_ipv6_prefix(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size)
{
    return decode_sized_prefix(ctx, labeled_ipv6_form, item, buffer, size);
}

int decode_labeled_vpn_ipv4_prefix(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size)
{
    return decode_sized_prefix(ctx, vpn_ipv4_form, item, buffer, size);
}

int decode_labeled_vpn_ipv6_prefix(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size)
{
    return decode_sized_prefix(ctx, vpn_ipv6_form, item, buffer, size);
}

int decode_nsap_prefix(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size)
{
    return decode_sized_prefix(ctx, nsap_form, item, buffer, size);
}

int decode_labeled_vpn_nsap_prefix(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size)
{
    return decode_sized_prefix(ctx, vpn_nsap_form, item, buffer, size);
}
