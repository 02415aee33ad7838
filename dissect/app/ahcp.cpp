// AHCP version 1: the header with hop counts, nonce and node identifiers, the
// body header, and the configuration options.
#include "dissect/app/ahcp.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/timestamps.h"
#include "dissect/core/value_names.h"

#include <ctime>
#include <iterator>

namespace
{

constexpr uint8_t ahcp_magic = 43;
constexpr uint8_t ahcp_version_1 = 1;
constexpr uint32_t ahcp_header_rest = 22; // after the magic and version bytes
constexpr uint32_t ahcp_body_header_length = 4;
constexpr uint32_t ahcp_id_length = 8;
constexpr uint32_t link_address_generic = 4;
enum : uint8_t { ahcp_option_pad = 0, ahcp_option_mandatory = 1 };

constexpr value_name ahcp_message_type_names[] = {
    {0, "Discover"}, {1, "Offer"}, {2, "Request"}, {3, "Ack"}, {4, "Nack"}, {5, "Release"}, {0, nullptr},
};

constexpr value_name ahcp_option_names[] = {
    {0, "Pad"},
    {1, "Mandatory"},
    {2, "Origin Time"},
    {3, "Expires"},
    {4, "My-IPv6-Address"},
    {5, "My-IPv4-Address"},
    {6, "IPv6 Prefix"},
    {7, "IPv4 Prefix"},
    {8, "IPv6 Address"},
    {9, "IPv4 Address"},
    {10, "IPv6 Prefix Delegation"},
    {11, "IPv4 Prefix Delegation"},
    {12, "Name Server"},
    {13, "NTP Server"},
    {0, nullptr},
};

// A 32-bit value filling the option.
bool ahcp_option_u32_read(dissect_context* ctx, pdu_span value, uint32_t* number)
{
    if (value.left == 4 && value.read_be_u32(ctx, number))
        return true;
    print_invalid_end(ctx, value.p, value.left);
    return false;
}

void ahcp_option_time_print(dissect_context* ctx, pdu_span value)
{
    uint32_t stamp;
    if (!ahcp_option_u32_read(ctx, value, &stamp))
        return;
    time_t seconds = stamp;
    struct tm broken_down;
    char text[31];
    ctx->print(ctx, ": %s",
               nd_format_time(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", gmtime_r(&seconds, &broken_down)));
}

void ahcp_option_seconds_print(dissect_context* ctx, pdu_span value)
{
    uint32_t seconds;
    if (ahcp_option_u32_read(ctx, value, &seconds))
        ctx->print(ctx, ": %us", seconds);
}

// Items of `size` bytes: an address, and for prefixes its length byte. An
// item cut short by the option's end makes the whole option invalid.
template <uint32_t Size, const char* (*Text)(dissect_context*, const uint8_t*), bool Prefix>
void ahcp_option_list_print(dissect_context* ctx, pdu_span value)
{
    const char* separator = ": ";
    pdu_span items = value;
    while (items.left > 0) {
        const uint8_t* item = items.take(ctx, Size);
        if (item == nullptr)
            return print_invalid_end(ctx, value.p, value.left);
        const char* address = Text(ctx, item);
        if (Prefix)
            ctx->print(ctx, "%s%s/%u", separator, address, item[Size - 1]);
        else
            ctx->print(ctx, "%s%s", separator, address);
        separator = ", ";
    }
}

constexpr auto ahcp_option_ipv6_list_print = ahcp_option_list_print<16, ip6addr_string, false>;
constexpr auto ahcp_option_ipv4_list_print = ahcp_option_list_print<4, ipaddr_string, false>;
constexpr auto ahcp_option_ipv6_prefix_list_print = ahcp_option_list_print<17, ip6addr_string, true>;
constexpr auto ahcp_option_ipv4_prefix_list_print = ahcp_option_list_print<5, ipaddr_string, true>;

using ahcp_option_printer = void (*)(dissect_context* ctx, pdu_span value);

// Indexed by tag; IPv4 Prefix (7) shows only its length.
constexpr ahcp_option_printer ahcp_option_printers[] = {
    nullptr,                            // 0 Pad
    nullptr,                            // 1 Mandatory
    ahcp_option_time_print,             // 2
    ahcp_option_seconds_print,          // 3
    ahcp_option_ipv6_list_print,        // 4
    ahcp_option_ipv4_list_print,        // 5
    ahcp_option_ipv6_prefix_list_print, // 6
    nullptr,                            // 7
    ahcp_option_ipv6_list_print,        // 8
    ahcp_option_ipv4_list_print,        // 9
    ahcp_option_ipv6_prefix_list_print, // 10
    ahcp_option_ipv4_prefix_list_print, // 11
    ahcp_option_ipv6_list_print,        // 12
    ahcp_option_ipv6_list_print,        // 13
};

void ahcp_options_print(dissect_context* ctx, pdu_span options)
{
    uint8_t tag;
    while (options.read_u8(ctx, &tag)) {
        ctx->print(ctx, "\n\t %s", value_name_string(ahcp_option_names, "Unknown-%u", tag));
        if (tag == ahcp_option_pad || tag == ahcp_option_mandatory)
            continue;
        uint8_t option_length;
        pdu_span value;
        if (!options.read_u8(ctx, &option_length) || !options.sub(option_length, &value))
            return print_invalid_end(ctx, options.p, options.left);
        if (tag < std::size(ahcp_option_printers) && ahcp_option_printers[tag] != nullptr) {
            ahcp_option_printers[tag](ctx, value);
        } else {
            ctx->print(ctx, " (Length %u)", option_length);
            field_require(ctx, value.p, value.left);
        }
    }
}

void ahcp_body_print(dissect_context* ctx, pdu_span s)
{
    // type, must-be-zero, length
    const uint8_t* header = s.take(ctx, ahcp_body_header_length);
    if (header == nullptr)
        return print_invalid_end(ctx, s.p, s.left);
    uint8_t type = header[0];
    uint8_t mbz = header[1];
    uint32_t body_length = load_be_u16(header + 2);
    if (ctx->options.verbose >= 1) {
        ctx->print(ctx, "\n\t%s", value_name_string(ahcp_message_type_names, "Unknown-%u", type));
        if (mbz != 0)
            ctx->print(ctx, ", MBZ %u", mbz);
        ctx->print(ctx, ", Length %u", body_length);
    }
    pdu_span body;
    if (!s.sub(body_length, &body))
        return print_invalid_end(ctx, s.p, s.left);
    if (ctx->options.verbose >= 2)
        ahcp_options_print(ctx, body);
    else
        field_require(ctx, body.p, body.left);
}

} // namespace

void ahcp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "ahcp";
    print_protocol_name_upper(ctx);
    pdu_span s = pdu;
    uint8_t magic = 0;
    uint8_t version = 0;
    // Both bytes must be declared before the magic is read.
    if (!s.fits(2) || !s.read_u8(ctx, &magic) || magic != ahcp_magic || !s.read_u8(ctx, &version))
        return print_invalid_end(ctx, pdu.p, pdu.left);
    if (version != ahcp_version_1) {
        ctx->print(ctx, " Version %u (unknown)", version);
        field_require(ctx, s.p, s.left);
        return;
    }
    ctx->print(ctx, " Version 1");
    pdu_span header;
    if (!s.sub(ahcp_header_rest, &header))
        return print_invalid_end(ctx, s.p, s.left);
    if (ctx->options.verbose < 1) {
        header.require(ctx, header.left);
    } else {
        // Field by field, so that a cut shows those before it.
        ctx->print(ctx, "\n\tHopcount %u", *header.at(ctx, 0, 1));
        ctx->print(ctx, ", Original Hopcount %u", *header.at(ctx, 1, 1));
        ctx->print(ctx, ", Nonce 0x%08x", load_be_u32(header.at(ctx, 2, 4)));
        ctx->print(ctx, ", Source Id %s",
                   linkaddr_string(ctx, header.at(ctx, 6, ahcp_id_length), link_address_generic, ahcp_id_length));
        ctx->print(ctx, ", Destination Id %s",
                   linkaddr_string(ctx, header.at(ctx, 14, ahcp_id_length), link_address_generic, ahcp_id_length));
    }
    ahcp_body_print(ctx, s);
}
