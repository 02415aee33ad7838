// OLSR on UDP port 698, over IPv4 and IPv6: the IP version sets the size of
// every address in the packet. Link-quality HELLO and TC, the name service
// and smart-gateway network announcements are decoded too.
#include "dissect/routing/olsr.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

namespace
{

constexpr value_name olsr_message_type_names[] = {
    {1, "Hello"},         {2, "TC"},         {3, "MID"},     {4, "HNA"},   {128, "Powerinfo"},
    {130, "Nameservice"}, {201, "Hello-LQ"}, {202, "TC-LQ"}, {0, nullptr},
};

constexpr value_name olsr_link_type_names[] = {
    {0, "Unspecified"}, {1, "Asymmetric"}, {2, "Symmetric"}, {3, "Lost"}, {0, nullptr},
};

constexpr value_name olsr_neighbor_type_names[] = {
    {0, "Not-Neighbor"},
    {1, "Symmetric"},
    {2, "Symmetric-MPR"},
    {0, nullptr},
};

enum olsr_message_type : uint32_t {
    msg_hello = 1,
    msg_tc = 2,
    msg_mid = 3,
    msg_hna = 4,
    msg_nameservice = 130,
    msg_hello_lq = 201,
    msg_tc_lq = 202,
};

// What one message body is printed with.
struct olsr_body {
    pdu_span body;
    uint32_t type;
    bool is_ipv6;
    uint32_t address_size;
};

// A body printer answers false when the packet must end here (a part not
// captured, with the marker printed); faults that end only the message
// answer true.
using body_printer = bool (*)(dissect_context* ctx, const olsr_body& body);

double olsr_time(uint8_t field)
{
    const unsigned mantissa = field >> 4;
    const unsigned exponent = field & 0x0f;
    return (1.0 + mantissa / 16.0) * 0.0625 * static_cast<double>(1u << exponent);
}

const char* address_text(dissect_context* ctx, const uint8_t* p, bool is_ipv6)
{
    return is_ipv6 ? fetch_ip6addr_string(ctx, p) : fetch_ipaddr_string(ctx, p);
}

enum class fixed_part { present, short_body, cut };

// Whether a body holds the n bytes of its fixed part: where the body ends
// before them, " (invalid)" ends the message; where the capture ends first,
// the marker ends the packet.
fixed_part fixed_part_check(dissect_context* ctx, const pdu_span& body, uint32_t n)
{
    if (!body.has_or_mark(ctx, body.left < n ? body.left : n))
        return fixed_part::cut;
    if (!body.fits(n)) {
        print_invalid_marker(ctx);
        return fixed_part::short_body;
    }
    return fixed_part::present;
}

// Whole entries only; a cut one unwinds.
void olsr_neighbor_list_print(dissect_context* ctx, pdu_span list, bool is_ipv6)
{
    const uint32_t size = is_ipv6 ? 16 : 4;
    ctx->print(ctx, "\n\t      neighbor\n\t\t");
    uint32_t i = 0;
    while (const uint8_t* address = list.take(ctx, size))
        ctx->print(ctx, "%s%s", address_text(ctx, address, is_ipv6), ++i % 4 == 0 ? "\n\t\t" : " ");
}

// Address, link quality, neighbour link quality and 2 reserved bytes; false,
// with the marker printed, at an entry not captured.
bool olsr_lq_neighbor_list_print(dissect_context* ctx, pdu_span list, bool is_ipv6)
{
    const uint32_t address_size = is_ipv6 ? 16 : 4;
    const uint32_t entry_size = address_size + 4;
    while (list.fits(entry_size)) {
        const uint8_t* entry = list.take_or_mark(ctx, entry_size);
        if (entry == nullptr)
            return false;
        ctx->print(ctx, "\n\t      neighbor %s, link-quality %.2f%%, neighbor-link-quality %.2f%%",
                   address_text(ctx, entry, is_ipv6), entry[address_size] / 2.55, entry[address_size + 1] / 2.55);
    }
    return true;
}

// Plain neighbours for HELLO and TC, link-quality entries for their LQ forms.
bool neighbors_print(dissect_context* ctx, const olsr_body& body, const pdu_span& list)
{
    if (body.type == msg_hello || body.type == msg_tc) {
        olsr_neighbor_list_print(ctx, list, body.is_ipv6);
        return true;
    }
    return olsr_lq_neighbor_list_print(ctx, list, body.is_ipv6);
}

bool hello_print(dissect_context* ctx, const olsr_body& body)
{
    pdu_span links = body.body;
    const fixed_part fixed_check = fixed_part_check(ctx, links, 4);
    if (fixed_check != fixed_part::present)
        return fixed_check == fixed_part::short_body;
    const uint8_t* fixed = links.take(ctx, 4);
    ctx->print(ctx, "\n\t  hello-time %.3fs, MPR willingness %u", olsr_time(fixed[2]), fixed[3]);
    while (links.left > 3) {
        const uint8_t* link = links.take_or_mark(ctx, 4);
        if (link == nullptr)
            return false;
        const uint32_t code = link[0];
        const uint32_t size = load_be_u16(link + 2);
        const bool invalid = size < 4 || !links.fits(size - 4);
        ctx->print(ctx, "\n\t    link-type %s, neighbor-type %s, len %u%s",
                   value_name_string(olsr_link_type_names, "Unknown", code & 0x03),
                   value_name_string(olsr_neighbor_type_names, "Unknown", (code >> 2) & 0x3f), size,
                   invalid ? " (invalid)" : "");
        if (invalid)
            return true;
        pdu_span neighbors;
        if (!links.sub(size - 4, &neighbors) || !neighbors.has_or_mark(ctx, neighbors.left) ||
            !neighbors_print(ctx, body, neighbors))
            return false;
    }
    return true;
}

bool tc_print(dissect_context* ctx, const olsr_body& body)
{
    pdu_span rest = body.body;
    const fixed_part fixed_check = fixed_part_check(ctx, rest, 4);
    if (fixed_check != fixed_part::present)
        return fixed_check == fixed_part::short_body;
    const uint8_t* fixed = rest.take(ctx, 4);
    ctx->print(ctx, "\n\t    advertised neighbor seq 0x%04x", load_be_u16(fixed));
    return neighbors_print(ctx, body, rest);
}

bool mid_print(dissect_context* ctx, const olsr_body& body)
{
    pdu_span addresses = body.body;
    while (addresses.fits(body.address_size)) {
        const uint8_t* address = addresses.take_or_mark(ctx, body.address_size);
        if (address == nullptr)
            return false;
        ctx->print(ctx, "\n\t  interface address %s", address_text(ctx, address, body.is_ipv6));
    }
    return true;
}

uint32_t olsr_gateway_speed(uint8_t code)
{
    if (code == 0)
        return 0;
    uint32_t speed = code / 8u + 1;
    for (unsigned i = 0; i < code % 8u; ++i)
        speed *= 10;
    return speed;
}

bool is_smart_gateway(const uint8_t* entry)
{
    return entry[0] == 0 && entry[1] == 0 && entry[2] == 0 && entry[3] == 0 && entry[4] == 0 && entry[5] != 0;
}

void smart_gateway_print(dissect_context* ctx, const char* separator, const uint8_t* entry)
{
    const uint32_t flags = entry[5];
    const bool link_speed = (flags & 0x01) != 0;
    ctx->print(ctx, "%sSmart-Gateway:%s%s%s%s%s %u/%u", separator, link_speed ? " LINKSPEED" : "",
               (flags & 0x02) ? " IPV4" : "", (flags & 0x04) ? " IPV4-NAT" : "", (flags & 0x08) ? " IPV6" : "",
               (flags & 0x10) ? " IPv6-PREFIX" : "", link_speed ? olsr_gateway_speed(entry[6]) : 0,
               link_speed ? olsr_gateway_speed(entry[7]) : 0);
}

// A netmask that is not contiguous gives -1, printed unsigned as the text has it.
bool hna_print(dissect_context* ctx, const olsr_body& body)
{
    const uint32_t entry_size = body.address_size * 2;
    pdu_span entries = body.body;
    ctx->print(ctx, "\n\t  Advertised networks (total %u)", entries.left / entry_size);
    for (uint32_t i = 0; entries.fits(entry_size); ++i) {
        const uint8_t* entry = entries.take_or_mark(ctx, entry_size);
        if (entry == nullptr)
            return false;
        if (body.is_ipv6) {
            ctx->print(ctx, "\n\t    #%i: %s/%u", static_cast<int>(i), ip6addr_string(ctx, entry),
                       static_cast<unsigned>(ipv6_netmask_to_prefix_len(entry + 16)));
            continue;
        }
        const char* separator = i % 4 == 0 ? "\n\t    " : ", ";
        if (is_smart_gateway(entry))
            smart_gateway_print(ctx, separator, entry);
        else
            ctx->print(ctx, "%s%s/%u", separator, ipaddr_string(ctx, entry),
                       static_cast<unsigned>(netmask_to_prefix_len(load_be_u32(entry + 4))));
    }
    return true;
}

bool nameservice_print(dissect_context* ctx, const olsr_body& body)
{
    pdu_span entries = body.body;
    const fixed_part fixed_check = fixed_part_check(ctx, entries, 4);
    if (fixed_check != fixed_part::present)
        return fixed_check == fixed_part::short_body;
    const uint8_t* fixed = entries.take(ctx, 4);
    const uint32_t version = load_be_u16(fixed);
    const uint32_t count = load_be_u16(fixed + 2);
    const bool invalid = count == 0 || !body.body.fits(uint64_t{count} * (body.address_size + 4));
    ctx->print(ctx, "\n\t  Version %u, Entries %u%s", version, count, invalid ? " (invalid)" : "");
    if (invalid)
        return true;
    for (uint32_t i = 0; i < count && entries.left >= 4; ++i) {
        const uint8_t* header = entries.take(ctx, 4);
        const uint32_t type = load_be_u16(header);
        const uint32_t name_length = load_be_u16(header + 2);
        const bool bad = name_length == 0 || !entries.fits(body.address_size + name_length);
        ctx->print(ctx, "\n\t    #%u: type %#06x, length %u%s", i, type, name_length, bad ? " (invalid)" : "");
        if (bad)
            return true;
        // Padding past the body makes the entry invalid too.
        const uint32_t padded = body.address_size + ((name_length + 3) & ~3u);
        const fixed_part entry_check = fixed_part_check(ctx, entries, padded);
        if (entry_check != fixed_part::present)
            return entry_check == fixed_part::short_body;
        const uint8_t* entry = entries.take(ctx, padded);
        ctx->print(ctx, ", address %s, name \"", address_text(ctx, entry, body.is_ipv6));
        print_packet_text_until(ctx, entry + body.address_size, name_length, nullptr);
        ctx->print(ctx, "\"");
    }
    return true;
}

bool unknown_body_print(dissect_context* ctx, const olsr_body& body)
{
    print_unknown_data(ctx, body.body.p, "\n\t    ", body.body.left);
    return true;
}

struct olsr_body_row {
    uint32_t type;
    body_printer print;
};

constexpr olsr_body_row olsr_body_rows[] = {
    {msg_hello, hello_print},
    {msg_hello_lq, hello_print},
    {msg_tc, tc_print},
    {msg_tc_lq, tc_print},
    {msg_mid, mid_print},
    {msg_hna, hna_print},
    {msg_nameservice, nameservice_print},
};

body_printer find_body_printer(uint32_t type)
{
    for (const olsr_body_row& row : olsr_body_rows)
        if (row.type == type)
            return row.print;
    return unknown_body_print;
}

// A message whose size leaves out part of its header: the fields the size
// holds, in the order the line prints them, then " (invalid)". The header
// was asked of the capture whole.
void short_message_print(dissect_context* ctx, const pdu_span& message, uint32_t type, bool is_ipv6)
{
    const uint8_t* m = message.p;
    const uint32_t after_originator = 4 + (is_ipv6 ? 16 : 4);
    ctx->print(ctx, "\n\t%s Message (%#04x)", value_name_string(olsr_message_type_names, "Unknown", type), type);
    if (message.fits(after_originator)) {
        ctx->print(ctx, ", originator %s", address_text(ctx, m + 4, is_ipv6));
        if (message.fits(after_originator + 1))
            ctx->print(ctx, ", ttl %u", m[after_originator]);
        if (message.fits(after_originator + 2))
            ctx->print(ctx, ", hop %u\n\t  vtime %.3fs", m[after_originator + 1], olsr_time(m[1]));
    }
    print_invalid_marker(ctx);
}

} // namespace

void olsr_print(dissect_context* ctx, pdu_span pdu, bool is_ipv6)
{
    ctx->protocol_name = "olsr";
    const uint8_t* p = pdu.p;
    uint32_t length = pdu.left;
    print_protocol_name_upper(ctx);
    ctx->print(ctx, "v%u", is_ipv6 ? 6u : 4u);
    if (!pdu.has_or_mark(ctx, 4, {.short_text = " (invalid)"}))
        return;
    const uint32_t packet_length = load_be_u16(p);
    if (packet_length < length)
        length = packet_length;
    ctx->print(ctx, ", seq 0x%04x, length %u", load_be_u16(p + 2), length);
    if (ctx->options.verbose == 0)
        return;

    const uint32_t address_size = is_ipv6 ? 16 : 4;
    const uint32_t header_size = address_size + 8;
    pdu_span messages{p, length};
    // The header's packet length may be below the fixed 4 bytes: no messages then.
    if (!messages.skip(4))
        return;
    while (messages.left > 0) {
        // A message is held to what is left of the packet: a header past it
        // is invalid, a header past the capture cut.
        if (fixed_part_check(ctx, messages, header_size) != fixed_part::present)
            return;
        const uint8_t* header = messages.p;
        const uint32_t type = header[0];
        const uint32_t size = load_be_u16(header + 2);
        if (type == 0 || size == 0)
            return;
        pdu_span message;
        const bool held = messages.sub(size, &message);
        if (held && size < header_size) {
            short_message_print(ctx, message, type, is_ipv6);
            return;
        }
        const uint8_t* after_originator = header + 4 + address_size;
        ctx->print(ctx,
                   "\n\t%s Message (%#04x), originator %s, ttl %u, hop %u\n\t  vtime %.3fs, msg-seq 0x%04x, "
                   "length %u%s",
                   value_name_string(olsr_message_type_names, "Unknown", type), type,
                   address_text(ctx, header + 4, is_ipv6), after_originator[0], after_originator[1],
                   olsr_time(header[1]), load_be_u16(after_originator + 2), size, held ? "" : " (invalid)");
        if (!held || !message.skip(header_size))
            return;
        const olsr_body body{message, type, is_ipv6, address_size};
        if (!find_body_printer(type)(ctx, body))
            return;
    }
}
